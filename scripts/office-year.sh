#!/usr/bin/env bash
# A year of a busy office on one data folder: 8 desks as processes of the real dialogs, 250
# working days of about 280 calls, with kills, failed file operations, a full disk, the lock
# held from outside, the lock file replaced and journals from nowhere (see the README).
#
#   scripts/office-year.sh [office_year options]   e.g. --seed 7, --days 30, --faults kill,seam
#
# Builds an optimised copy of the program into build-year/ (with --sanitize, one under
# AddressSanitizer and UndefinedBehaviorSanitizer into build-year-sanitize/, about four
# times slower). Ends with status 0 and a summary, or 1 and what broke.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-year"
sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
    build="$repo/build-year-sanitize"
    sanitize=ON
    shift
fi
"$repo/scripts/install-packages.sh" >/dev/null

echo "telvara: building the office into $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVARA_SANITIZE="$sanitize" \
    -DTELVARA_TESTS=ON >/dev/null
cmake --build "$build" --target office_year office_desk office_shim telvara -j "${TELVARA_JOBS:-8}"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$repo/tests/sanitizers/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
exec "$build/office_year" --desk "$build/office_desk" --program "$build/telvara" \
    --shim "$build/tests/office/liboffice_shim.so" --days 250 --calls 280 "$@"
