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
expect_equal "day's export: UTF-8 byte order mark first" "efbbbf6964" "$(head -c 5 "$scratch/out" | od -An -tx1 | tr -d ' \n')"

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
# Every name Telvara gives a file of a data folder, whether the file is there or not, from
# within the folder and from elsewhere: refused with status 2 before anything is read.
for name in user.dat message.dat dial.cfg phone.dat msgid.dat tempmess.dat dial.tmp tempuser.dat renumber.tmp \
    renumber.jnl renumber.dat telvara.lock message.dat.tail user.dat.tail.3 phone.dat.tail.12 \
    renumber.jnl.set-aside renumber.jnl.set-aside.2 MESSAGE.DAT Renumber.Jnl; do
    run "$scratch/office" --export-csv "$name"
    expect_equal "onto $name: status" 2 "$status"
    expect_contains "onto $name" "$err" "has the name of one of Telvara's data files"
    run "$scratch/cwd" --data-folder "$scratch/office" --print-pdf "$scratch/office/$name"
    expect_equal "slips onto $name: status" 2 "$status"
done
# Links to the folder's files, live and dangling, and a second name of one (a hard link):
# never written through, nothing made where a dangling link points.
ln -s "$scratch/office/message.dat" "$scratch/cwd/live.csv"
ln -s "$scratch/office/renumber.jnl" "$scratch/cwd/dangling.csv"
ln -s "$scratch/office/renumber.dat" "$scratch/cwd/dangling.pdf"
ln "$scratch/office/user.dat" "$scratch/cwd/second-name.csv"
for output in live.csv dangling.csv dangling.pdf; do
    run "$scratch/cwd" --data-folder "$scratch/office" --export-csv "$output"
    expect_equal "through the link $output: status" 2 "$status"
    expect_contains "through the link $output" "$err" "is a symbolic link"
done
run "$scratch/cwd" --data-folder "$scratch/office" --print-pdf dangling.pdf
expect_equal "slips through a dangling link: status" 2 "$status"
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv second-name.csv
expect_equal "onto a second name of user.dat: status" 2 "$status"
expect_contains "onto a second name of user.dat" "$err" "is one of the data folder's files under another name"
# Standard output that is a data file (appended to by the shell) is refused too.
(cd "$scratch/office" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$scratch/runtime" \
    "$telvara" --export-csv - >>"$scratch/office/message.dat" 2>"$scratch/err")
expect_equal "standard output onto message.dat: status" 2 "$?"
expect_contains "standard output onto message.dat" "$(cat "$scratch/err")" "standard output is one of the data folder's files"
rm "$scratch/cwd/live.csv" "$scratch/cwd/dangling.csv" "$scratch/cwd/dangling.pdf" "$scratch/cwd/second-name.csv"
expect_equal "refusals write nothing" "all.csv ann.pdf day.pdf" "$(ls -A "$scratch/cwd" | tr '\n' ' ' | sed 's/ $//')"

# Another office's data file is as precious as this one's.
mkdir "$scratch/other"
cp "$scratch/office/message.dat" "$scratch/other/message.dat"
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv "$scratch/other/message.dat"
expect_equal "onto another folder's message.dat: status" 2 "$status"
expect_equal "another folder's message.dat is as it was" "$(sha256sum <"$scratch/office/message.dat")" \
    "$(sha256sum <"$scratch/other/message.dat")"

# A file written over keeps its permissions, and no scratch file is left beside it.
printf 'old' >"$scratch/cwd/private.csv"
chmod 600 "$scratch/cwd/private.csv"
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv private.csv
expect_equal "over a private file: status" 0 "$status"
expect_equal "over a private file: mode" 600 "$(stat -c %a "$scratch/cwd/private.csv")"
expect_equal "over a private file: rows" 5 "$("$python3" "$csv_rows" "$scratch/cwd/private.csv" | "$python3" -c 'import json,sys; print(len(json.load(sys.stdin)))')"
rm "$scratch/cwd/private.csv"

# Outputs that cannot be written: the system's code and its reason.
run "$scratch/cwd" --data-folder "$scratch/office" --export-csv "$scratch/no-such-folder/out.csv"
expect_equal "output in a missing folder: status" 2 "$status"
expect_contains "output in a missing folder" "$err" "cannot write $scratch/no-such-folder/out.csv: No such file or directory"
run "$scratch/cwd" --data-folder "$scratch/office" --print-pdf "$scratch/cwd"
expect_equal "output onto a folder: status" 21 "$status"
expect_contains "output onto a folder" "$err" "Is a directory"

expect_equal "the data folder is as it was" "$before" "$(snapshot)"

# A link to message.dat planted under the output's name while a long export runs: the
# finished PDF takes the name's place, and message.dat is as it was.
mkdir "$scratch/long"
"$python3" - "$scratch/office/message.dat" "$scratch/long/message.dat" <<'PY'
import sys
record = open(sys.argv[1], "rb").read()[:416]
with open(sys.argv[2], "wb") as f:
    for i in range(3000):
        f.write(record[:414] + (2 + i).to_bytes(2, "little"))
PY
cp "$scratch/office/user.dat" "$scratch/long/"
touch "$scratch/long/telvara.lock"
long_before=$(sha256sum <"$scratch/long/message.dat")
(cd "$scratch/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/runtime" \
    "$telvara" --data-folder "$scratch/long" --print-pdf long.pdf >/dev/null 2>"$scratch/long-err") &
exporter=$!
planted=no
for _ in $(seq 1 600); do
    if compgen -G "$scratch/cwd/.long.pdf.telvara-*" >/dev/null; then
        ln -s "$scratch/long/message.dat" "$scratch/cwd/long.pdf" && planted=yes
        break
    fi
    sleep 0.01
done
wait "$exporter"
expect_equal "planted link: status" 0 "$?"
expect_equal "planted link: planted while the export ran" yes "$planted"
expect_equal "planted link: message.dat as it was" "$long_before" "$(sha256sum <"$scratch/long/message.dat")"
[ -L "$scratch/cwd/long.pdf" ] && fail "planted link: the output is still the link"
expect_equal "planted link: the PDF" 1500 "$(pages "$scratch/cwd/long.pdf")"
expect_equal "planted link: no scratch file left" "" "$(ls -A "$scratch/cwd" | grep telvara- || true)"

# A partial last record: the whole records are exported, and standard error says one was
# left out; the file is not cut (a desk's start does that).
mkdir "$scratch/cut"
cp "$scratch/office/user.dat" "$scratch/cut/"
cp "$scratch/office/message.dat" "$scratch/cut/"
head -c 100 "$scratch/office/message.dat" >>"$scratch/cut/message.dat"
cut_before=$(sha256sum <"$scratch/cut/message.dat")
run "$scratch/cwd" --data-folder "$scratch/cut" --export-csv cut.csv
expect_equal "partial record: status" 0 "$status"
expect_contains "partial record" "$err" "the end of message.dat holds part of a record (100 bytes)"
expect_equal "partial record: rows" 5 "$("$python3" "$csv_rows" "$scratch/cwd/cut.csv" | "$python3" -c 'import json,sys; print(len(json.load(sys.stdin)))')"
expect_equal "partial record: message.dat as it was" "$cut_before" "$(sha256sum <"$scratch/cut/message.dat")"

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
expect_equal "missing message.dat: no scratch file left" "" "$(ls -A "$scratch/cwd" | grep telvara- || true)"

exit $failures
