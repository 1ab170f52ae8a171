#!/usr/bin/env bash
# scripts/install-packages.sh installs what is missing through apt-get, as root directly and
# through sudo otherwise; a user who is not root on a machine without sudo is told which
# packages are missing and the line root must run, and the script ends with status 1.
# The script runs with a PATH of its own: stand-ins for id, dpkg-query, sudo and apt-get
# that say who runs it, which packages are missing, and log what would be run.
# Usage: install_packages.sh SOURCE-DIR
set -u
here=$(dirname "$0")
. "$here/test_lib.sh"
script=$1/scripts/install-packages.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash=$(command -v bash)

tools=$scratch/tools
mkdir -p "$tools"
ln -s "$(command -v grep)" "$tools/grep"
cat >"$tools/id" <<'TOOL'
#!/bin/sh
[ "$1" = -u ] && echo "$FAKE_UID"
TOOL
# Prints the status line dpkg-query prints for the package named last, installed unless
# it is one of FAKE_MISSING.
cat >"$tools/dpkg-query" <<'TOOL'
#!/bin/sh
for package; do :; done
case " $FAKE_MISSING " in
    *" $package "*) exit 1 ;;
esac
printf 'install ok installed'
TOOL
cat >"$tools/apt-get" <<'TOOL'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
TOOL
cat >"$tools/sudo" <<'TOOL'
#!/bin/sh
printf 'sudo ' >>"$FAKE_LOG"
exec "$@"
TOOL
chmod +x "$tools"/id "$tools"/dpkg-query "$tools"/apt-get "$tools"/sudo

# run WITH-SUDO UID MISSING: runs the script; its output in $out, status in $status, and
# what it had run in $ran.
run()
{
    local path=$scratch/path-$1
    rm -rf "$path" "$scratch/log"
    mkdir -p "$path"
    touch "$scratch/log"
    for tool in grep id dpkg-query apt-get; do
        ln -s "$tools/$tool" "$path/$tool"
    done
    [ "$1" = yes ] && ln -s "$tools/sudo" "$path/sudo"
    out=$(env -i PATH="$path" FAKE_UID="$2" FAKE_MISSING="$3" FAKE_LOG="$scratch/log" "$bash" "$script" 2>&1)
    status=$?
    ran=$(cat "$scratch/log")
}

# A user without sudo: told what is missing and what root must run; nothing is run.
run no 1000 "man-db lintian"
expect_equal "no sudo: status" 1 "$status"
expect_contains "no sudo: message" "$out" "these Debian packages are missing: man-db lintian"
expect_contains "no sudo: message" "$out" "root must install them"
expect_equal "no sudo: the line for root" "    apt-get install man-db lintian" "$(grep 'apt-get' <<<"$out")"
expect_equal "no sudo: what ran" "" "$ran"
case "$out" in
    *"command not found"*) fail "no sudo: the shell's own error came through: [$out]" ;;
esac

# A user with sudo: apt-get runs through it.
run yes 1000 "lintian"
expect_equal "with sudo: status" 0 "$status"
expect_equal "with sudo: what ran" "sudo apt-get update -q
sudo apt-get install -y -q lintian" "$ran"

# Root, with or without sudo: apt-get runs directly.
run no 0 "file lintian"
expect_equal "root: status" 0 "$status"
expect_equal "root: what ran" "apt-get update -q
apt-get install -y -q file lintian" "$ran"

# Nothing missing: nothing to do, even for a user without sudo.
run no 1000 ""
expect_equal "nothing missing: status" 0 "$status"
expect_equal "nothing missing: message" "telvara: all needed packages are installed" "$out"
expect_equal "nothing missing: what ran" "" "$ran"

finish
