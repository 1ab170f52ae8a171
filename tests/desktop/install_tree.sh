#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts every file in place, each one what it should
# be, and the installed desktop entry's command starts Telvara on the user's data folder.
# Usage: install_tree.sh BUILD-DIR APP-ID
set -u
here=$(dirname "$0")
. "$here/test_lib.sh"
. "$here/expected_files.sh"
build=$1
id=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
    finish
fi

expect_equal "installed files" "$(expected_files "$id")" "$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"

[ -x "$prefix/bin/telvara" ] || fail "bin/telvara is not executable"
expect_equal "installed program's version" "Telvara 2.1" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/telvara" --version)"

for size in 16 24 32 48 64 128 256; do
    expect_contains "${size}-pixel icon" "$(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")" \
        "PNG image data, $size x $size,"
done
expect_contains "scalable icon" "$(file -b "$prefix/share/icons/hicolor/scalable/apps/$id.svg")" "SVG"
# Each size is its own drawing: no two icons are the same picture at two sizes, and the
# 32-pixel picture is the one the program shows as its window icon.
cmp -s "$prefix/share/icons/hicolor/32x32/apps/$id.png" "$here/../../resources/bitmaps/100.png" ||
    fail "the 32-pixel icon is not the program's own icon"

entry=$prefix/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "installed desktop entry does not validate"
field() { sed -n "s/^$1=//p" "$entry"; }
expect_equal "desktop entry's icon" "$id" "$(field Icon)"
expect_equal "desktop entry's name" "Telvara" "$(field Name)"
expect_equal "desktop entry's categories" "Office;" "$(field Categories)"
[ -n "$(field Comment)" ] || fail "desktop entry has no comment"
[ -n "$(field Keywords)" ] || fail "desktop entry has no keywords"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not launch the desktop entry"
grep -q "<project_license>MIT</project_license>" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not give the project's licence as MIT"
man -l "$prefix/share/man/man1/telvara.1.gz" 2>&1 >/dev/null | grep . && fail "the manual page has warnings"
manual=$(MANWIDTH=200 man -l "$prefix/share/man/man1/telvara.1.gz" 2>/dev/null | col -b)
for word in --data-folder --user-data-folder --help --version TELVARA_COM1 /dev/ttyS0 TELVARA_COM2 /dev/ttyS1 \
    user.dat message.dat msgid.dat phone.dat dial.cfg telvara.lock "EXIT STATUS" --export-csv --print-pdf \
    --for --date; do
    expect_contains "manual page" "$manual" "$word"
done

# The menu runs the Exec line as it stands (no shell, no variables): from the home folder it
# must work on ~/.local/share/telvara, and leave the home folder itself alone.
exec_line=$(field Exec)
home=$scratch/home
mkdir -p "$home"
# shellcheck disable=SC2086
(cd "$home" && exec env -u XDG_DATA_HOME HOME="$home" PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen \
    $exec_line >/dev/null 2>&1) &
pid=$!
if wait_for_data_files "$home/.local/share/telvara" "$pid"; then
    expect_equal "files left in the home folder" ".local" "$(ls -A "$home")"
else
    fail "the desktop entry's command [$exec_line] did not start on ~/.local/share/telvara"
fi
stop "$pid"

finish
