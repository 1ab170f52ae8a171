#!/usr/bin/env bash
# --import-phone-book on input that never ends or is far too large, under a memory limit:
# each one stops with status 4 and a message, adds nothing, and never holds more than the
# import's limit. Under AddressSanitizer, whose shadow memory no address-space limit can
# take, the limit is its own resident-memory ceiling; otherwise ulimit -v.
# Usage: import_limit.sh TELVARA
set -u
. "$(dirname "$0")/../desktop/test_lib.sh"
telvara=$1
scratch=$(mktemp -d)
feeder=
trap '[ -n "$feeder" ] && kill "$feeder" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/cwd" "$scratch/runtime"
chmod 700 "$scratch/runtime"

if ldd "$telvara" | grep -q libasan; then
    limit="ASAN_OPTIONS=${ASAN_OPTIONS:-}:hard_rss_limit_mb=400"
    memory() { "$@"; }
else
    limit="TELVARA_UNUSED=1"
    memory() { (ulimit -v $((1536 * 1024)) && "$@"); }
fi

# run INPUT [ARGS...]: imports from the data folder "office" with standard input from INPUT.
run()
{
    local input=$1
    shift
    (cd "$scratch/cwd" && memory env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        XDG_RUNTIME_DIR="$scratch/runtime" "$limit" "$telvara" --data-folder office "$@" \
        <"$input" >"$scratch/out" 2>"$scratch/err")
    status=$?
    err=$(cat "$scratch/err")
}

expect_refused()
{
    expect_equal "$1: status" 4 "$status"
    expect_contains "$1: message" "$err" "is larger than one import takes (64 MiB); nothing was added"
    expect_equal "$1: nothing added" 0 "$(stat -c %s "$scratch/cwd/office/phone.dat" 2>/dev/null || echo 0)"
}

run /dev/null --import-phone-book /dev/zero
expect_refused "/dev/zero"
run /dev/zero --import-phone-book -
expect_refused "standard input from /dev/zero"
run /dev/null --import-phone-book /dev/urandom
expect_refused "/dev/urandom"

# A FIFO fed for ever.
mkfifo "$scratch/cwd/endless"
yes 'Ann,555-0101' >"$scratch/cwd/endless" &
feeder=$!
run /dev/null --import-phone-book endless
expect_refused "a FIFO that never ends"
kill "$feeder" 2>/dev/null
wait "$feeder" 2>/dev/null
feeder=

# A file one byte past the limit, as a file and on standard input, and a sparse one of 2 GB.
{ printf 'Name,Phone\r\n'; head -c $((64 * 1024 * 1024 - 12 + 1)) /dev/zero | tr '\0' 'a'; } >"$scratch/cwd/past.csv"
expect_equal "the file past the limit" $((64 * 1024 * 1024 + 1)) "$(stat -c %s "$scratch/cwd/past.csv")"
run /dev/null --import-phone-book past.csv
expect_refused "a file one byte past the limit"
run "$scratch/cwd/past.csv" --import-phone-book -
expect_refused "the same on standard input"
truncate -s 2G "$scratch/cwd/sparse.vcf"
run /dev/null --import-phone-book sparse.vcf
expect_refused "a sparse file of 2 GB"

# At the limit exactly, the file is read: a CSV of 64 MiB whose one row is a name, a number
# and a long note.
{ printf 'Name,Phone,Notes\r\nAnn,555-0101,'; head -c $((64 * 1024 * 1024 - 31)) /dev/zero | tr '\0' 'a'; } >"$scratch/cwd/at.csv"
expect_equal "the file at the limit" $((64 * 1024 * 1024)) "$(stat -c %s "$scratch/cwd/at.csv")"
run /dev/null --import-phone-book at.csv
expect_equal "a file at the limit: status" 0 "$status"
expect_equal "a file at the limit: one entry" 89 "$(stat -c %s "$scratch/cwd/office/phone.dat")"

finish
