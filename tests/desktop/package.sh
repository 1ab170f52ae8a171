#!/usr/bin/env bash
# `cpack -G DEB` makes telvara_2.0.0_amd64.deb, holding the installed files under /usr,
# with its dependencies found from the linked libraries.
# Usage: package.sh BUILD-DIR APP-ID
set -u
here=$(dirname "$0")
. "$here/test_lib.sh"
. "$here/expected_files.sh"
build=$1
id=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >cpack.log 2>&1); then
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
    finish
fi
package=$scratch/telvara_2.0.0_amd64.deb
if [ ! -f "$package" ]; then
    fail "no telvara_2.0.0_amd64.deb; made: $(ls "$scratch")"
    finish
fi

expect_equal "packaged files" "$(expected_files "$id" | sed 's|^|usr/|')" \
    "$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)"
expect_equal "packaged program's mode" "-rwxr-xr-x" "$(dpkg-deb -c "$package" | awk '$6 == "./usr/bin/telvara" {print $1}')"
expect_equal "files' owner" "root/root" "$(dpkg-deb -c "$package" | awk '{print $2}' | sort -u)"

control() { dpkg-deb -f "$package" "$1"; }
expect_equal "package" "telvara" "$(control Package)"
expect_equal "version" "2.0.0" "$(control Version)"
expect_equal "architecture" "$(dpkg --print-architecture)" "$(control Architecture)"
expect_equal "section" "misc" "$(control Section)"
expect_contains "maintainer" "$(control Maintainer)" "Telvara developers"
expect_contains "description" "$(control Description)" "telephone-message pad for an office"
depends=$(control Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    expect_contains "Depends" "$depends" "$library"
done

finish
