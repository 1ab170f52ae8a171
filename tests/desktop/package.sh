#!/usr/bin/env bash
# `cpack -G DEB` makes telvara_2.1.0-1_amd64.deb, holding the installed files under /usr,
# with its dependencies found from the linked libraries, the licence as a machine-readable
# copyright file and a change log; lintian finds no error and no warning in it.
# Usage: package.sh BUILD-DIR APP-ID SOURCE-DIR
set -u
here=$(dirname "$0")
. "$here/test_lib.sh"
. "$here/expected_files.sh"
build=$1
id=$2
source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >cpack.log 2>&1); then
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
    finish
fi
package=$scratch/telvara_2.1.0-1_amd64.deb
if [ ! -f "$package" ]; then
    fail "no telvara_2.1.0-1_amd64.deb; made: $(ls "$scratch")"
    finish
fi

expect_equal "packaged files" "$(expected_files "$id" package | sed 's|^|usr/|')" \
    "$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)"
expect_equal "packaged program's mode" "-rwxr-xr-x" "$(dpkg-deb -c "$package" | awk '$6 == "./usr/bin/telvara" {print $1}')"
expect_equal "files' owner" "root/root" "$(dpkg-deb -c "$package" | awk '{print $2}' | sort -u)"

control() { dpkg-deb -f "$package" "$1"; }
expect_equal "package" "telvara" "$(control Package)"
expect_equal "version" "2.1.0-1" "$(control Version)"
expect_equal "architecture" "$(dpkg --print-architecture)" "$(control Architecture)"
expect_equal "section" "misc" "$(control Section)"
expect_contains "maintainer" "$(control Maintainer)" "Telvara developers"
expect_contains "description" "$(control Description)" "telephone-message pad for an office"
long_lines=$(control Description | awk 'length($0) > 80')
expect_equal "description lines over 80 columns" "" "$long_lines"
depends=$(control Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libicu72; do
    expect_contains "Depends" "$depends" "$library"
done

packaged() { dpkg-deb --fsys-tarfile "$package" | tar -xOf - "./usr/$1"; }

# The copyright file in Debian's machine-readable format, its licence the terms of LICENSE
# word for word: each line indented by a blank, an empty line written as " .".
copyright=$(packaged share/doc/telvara/copyright)
expect_equal "copyright format" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(head -n 1 <<<"$copyright")"
expect_equal "copyright holder" "Copyright: 2026 The Telvara developers" "$(grep '^Copyright:' <<<"$copyright")"
expect_equal "copyright licence" "License: MIT" "$(grep '^License:' <<<"$copyright")"
expect_equal "copyright licence terms" "$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")" \
    "$(sed -n '/^License: MIT$/,$p' <<<"$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')"
expect_equal "LICENSE holder" "Copyright (c) 2026 The Telvara developers" "$(grep '^Copyright' "$source/LICENSE")"

# The change log names the package's own version; the manual page goes out compressed.
changelog=$scratch/changelog.Debian
packaged share/doc/telvara/changelog.Debian.gz | gzip -dc >"$changelog" || fail "changelog.Debian.gz is not gzip data"
expect_equal "change log's package" "telvara" "$(dpkg-parsechangelog -l "$changelog" -S Source 2>&1)"
expect_equal "change log's version" "$(control Version)" "$(dpkg-parsechangelog -l "$changelog" -S Version 2>&1)"
packaged share/man/man1/telvara.1.gz | gzip -dc | cmp -s - "$source/packaging/telvara.1" ||
    fail "the packaged manual page is not telvara.1 compressed"

if ! lintian --fail-on error,warning --tag-display-limit 0 "$package" >"$scratch/lintian.log" 2>&1; then
    fail "lintian reports errors or warnings: $(cat "$scratch/lintian.log")"
fi
expect_equal "lintian's errors and warnings" "" "$(grep -E '^[EW]: ' "$scratch/lintian.log")"

finish
