#!/usr/bin/env bash
# The real program's --export-csv and --print-pdf: no window, no data file changed or made,
# the system's code for a folder, file or output that cannot be used, 2 for a bad request.
# Usage: export_command.sh TELVARA PYTHON3 CSV_ROWS PDFINFO
set -u
. "$(dirname "$0")/../desktop/test_lib.sh"
telvara=$1
python3=$2
csv_rows=$3
pdfinfo=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run WHERE ARGS...: runs Telvara with no display in WHERE; sets status, out and err.
run()
{
    local where=$1
    shift
    (cd "$where" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/runtime" \
        "$telvara" "$@" >"$scratch/out" 2>"$scratch/err")
    status=$?
    err=$(cat "$scratch/err")
}

# A folder of users and messages, written byte by byte: Ann has read up to id 3.
mkdir -p "$scratch/office" "$scratch/cwd" "$scratch/runtime"
chmod 700 "$scratch/runtime"
"$python3" - "$scratch/office" <<'PY'
import struct, sys
def text(s, w):
    return (s.encode("cp1252") + b"\0" * w)[:w]
def message(for_, caller, phone, body, posted, flags, time, date, id_):
    return (text(for_, 36) + text(caller, 36) + text(phone, 16) + text(body, 256) + text(posted, 36)
            + b"".join(struct.pack("<h", f) for f in flags) + struct.pack("<h", 0)
            + text(time, 11) + text(date, 11) + struct.pack("<hh", 0, id_))
folder = sys.argv[1]
with open(folder + "/user.dat", "wb") as f:
    f.write(text("Ann", 36) + struct.pack("<h", 3) + text("Bob", 36) + struct.pack("<h", 1))
with open(folder + "/message.dat", "wb") as f:
    f.write(message("Ann", "Sam, \"the builder\"", "555-0100", "Call back\r\nabout \u20ac5", "Cy", [1, 0, 0, 1],
                    "9:05 AM", "03/07/2026", 2))
    f.write(message("Bob", "Dee", "555-0101", "Lunch?", "Cy", [0, 1, 0, 0], "9:10 AM", "03/07/2026", 3))
    f.write(message("Ann", "Eve", "555-0102", "Tomorrow", "N/A", [0, 0, 1, 0], "10:00 AM", "03/08/2026", 4))
    f.write(message("Ann", "Fay", "555-0103", "Again", "Cy", [0, 0, 0, 0], "4:45 PM", "03/07/2026", 5))
PY
pages() { "$pdfinfo" "$1" | awk '/^Pages:/ { print $2 }'; }
# The lock file every desk opens; an export takes its shared lock there and changes nothing.
touch "$scratch/office/telvara.lock"
snapshot() { (cd "$scratch/office" && ls -la --time-style=full-iso . | grep -v ' \.\.$' && sha256sum ./*); }
before=$(snapshot)

# A day's export for one user, to standard output, read back by Python's csv module.
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv - --for Ann --date 03/07/2026
expect_equal "day's export: status" 0 "$status"
expect_equal "day's export: standard error" "" "$err"
rows=$("$python3" "$csv_rows" "$scratch/out")
expect_equal "day's export: rows" \
    '[["id", "for", "caller", "phone", "returning_your_call", "please_call", "will_call_again", "urgent", "text", "posted_by", "time", "date", "read"], ["2", "Ann", "Sam, \"the builder\"", "555-0100", "1", "0", "0", "1", "Call back\r\nabout \u20ac5", "Cy", "9:05 AM", "03/07/2026", "1"], ["5", "Ann", "Fay", "555-0103", "0", "0", "0", "0", "Again", "Cy", "4:45 PM", "03/07/2026", "0"]]' \
    "$rows"
expect_equal "day's export: CR LF line ends" "4" "$(grep -c $'\r$' "$scratch/out")"

# Into a file named from where the program starts, not in the data folder.
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv all.csv
expect_equal "export to a file: status" 0 "$status"
expect_equal "export to a file: rows" 5 "$("$python3" "$csv_rows" "$scratch/cwd/all.csv" | "$python3" -c 'import json,sys; print(len(json.load(sys.stdin)))')"

# The slips of the day, two to a page, from within the data folder itself.
run "$scratch/office" --print-pdf "$scratch/cwd/day.pdf" --date 03/07/2026
expect_equal "slips: status" 0 "$status"
expect_equal "slips: pages" 2 "$(pages "$scratch/cwd/day.pdf")"
run "$scratch/office" --print-pdf "$scratch/cwd/ann.pdf" --for Ann --date 03/07/2026
expect_equal "one user's slips: pages" 1 "$(pages "$scratch/cwd/ann.pdf")"

# Refusals: status 2 and the reason; nothing written.
while IFS='|' read -r reason args; do
    # shellcheck disable=SC2086
    run "$scratch/cwd" --data-folder "$scratch/office" $args
    expect_equal "'$args' status" 2 "$status"
    expect_contains "'$args'" "$err" "$reason"
done <<'CASES'
there is no user named 'Cy'.|--export-csv refused.csv --for Cy
there is no user named 'ann'.|--print-pdf refused.pdf --for ann
not a day written MM/DD/YYYY|--export-csv refused.csv --date 3/7/2026
not a day written MM/DD/YYYY|--export-csv refused.csv --date 02/30/2026
not a day written MM/DD/YYYY|--export-csv refused.csv --date 2026-03-07
not a day written MM/DD/YYYY|--print-pdf refused.pdf --date 03/07/26
--for and --date go with --export-csv or --print-pdf.|--for Ann
not both|--export-csv refused.csv --print-pdf refused.pdf
CASES
run "$scratch/office" --export-csv message.dat
expect_equal "onto message.dat: status" 2 "$status"
expect_contains "onto message.dat" "$err" "message.dat is one of the data files"
expect_equal "refusals write nothing" "all.csv ann.pdf day.pdf" "$(ls "$scratch/cwd" | tr '\n' ' ' | sed 's/ $//')"

# Outputs that cannot be written: the system's code and its reason.
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv "$scratch/no-such-folder/out.csv"
expect_equal "output in a missing folder: status" 2 "$status"
expect_contains "output in a missing folder" "$err" "cannot write $scratch/no-such-folder/out.csv: No such file or directory"
run "$scratch/cwd" --data-folder "$scratch/office" --print-pdf "$scratch/cwd"
expect_equal "output onto a folder: status" 21 "$status"
expect_contains "output onto a folder" "$err" "Is a directory"

expect_equal "the data folder is as it was" "$before" "$(snapshot)"

# A data folder or data file that is not there: the system's code, and nothing made, not
# even the lock file, which an export only opens for reading.
run "$scratch/cwd" --data-folder "$scratch/missing" --export-csv -
expect_equal "missing folder: status" 2 "$status"
expect_contains "missing folder" "$err" "cannot use the data folder $scratch/missing: No such file or directory"
[ -e "$scratch/missing" ] && fail "missing folder: it was created"
mkdir "$scratch/half"
cp "$scratch/office/user.dat" "$scratch/half/"
run "$scratch/half" --print-pdf "$scratch/cwd/half.pdf"
expect_equal "missing message.dat: status" 2 "$status"
expect_contains "missing message.dat" "$err" "message.dat"
expect_equal "missing message.dat: folder" "user.dat" "$(ls -A "$scratch/half" | tr '\n' ' ' | sed 's/ $//')"
[ -e "$scratch/cwd/half.pdf" ] && fail "missing message.dat: a PDF was written"

exit $failures
