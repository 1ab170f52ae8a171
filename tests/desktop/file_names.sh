#!/usr/bin/env bash
# Names of files and folders are bytes: a folder or file whose name is not UTF-8 (here
# Latin-1) is the very one used by the desk, the exports and the import, and names are
# shown on standard error with their control characters and stray bytes escaped.
# Usage: file_names.sh TELVARA
set -u
. "$(dirname "$0")/test_lib.sh"
telvara=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/cwd"
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"
cd "$scratch/cwd" || exit 1

office=$'b\xfcro'          # "büro" in Latin-1
mangled=$'b\xef\xbf\xbdro'  # what decoding it as UTF-8 would make of it

# run ARGS...: runs Telvara headless in the working folder; sets status and err.
run()
{
    env QT_QPA_PLATFORM=offscreen "$telvara" "$@" >"$scratch/out" 2>"$scratch/err"
    status=$?
    err=$(cat "$scratch/err")
}

# The desk: started on the folder, it makes its data files there and nowhere else.
printf 'Ann\0%32s\001\000' '' | tr ' ' '\0' >"$scratch/user.dat"
mkdir "$office"
cp "$scratch/user.dat" "$office/user.dat"
(exec env QT_QPA_PLATFORM=offscreen "$telvara" --data-folder "$office" --desk Ann >/dev/null 2>&1) &
pid=$!
wait_for_data_files "$scratch/cwd/$office" "$pid" || fail "the desk: no data files in the Latin-1 folder"
stop "$pid"
expect_equal "the desk: folders made" "$office" "$(ls -A)"
[ -e "$mangled" ] && fail "the desk made a folder of another name"

# A contact file of a Latin-1 name, imported into the folder.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nTEL:555-0100\r\nEND:VCARD\r\n' >$'kontakte\xe4.vcf'
run --data-folder "$office" --import-phone-book $'kontakte\xe4.vcf'
expect_equal "import: status" 0 "$status"
phone_size=$(stat -c %s "$office/phone.dat")
[ "$phone_size" -gt 0 ] || fail "import: phone.dat is still empty"

# Each export from the folder, to a file of a Latin-1 name.
for export in "--export-csv:nachrichten" "--print-pdf:zettel" "--export-phone-book:buch"; do
    option=${export%%:*}
    case $option in
        --export-csv) output=$'nachrichten\xe9.csv' ;;
        --print-pdf) output=$'zettel\xe9.pdf' ;;
        *) output=$'buch\xe9.vcf' ;;
    esac
    run --data-folder "$office" "$option" "$output"
    expect_equal "$option: status" 0 "$status"
    expect_equal "$option: standard error" "" "$err"
    [ -s "$output" ] || fail "$option: no file named in Latin-1"
done
expect_contains "the phone book's export" "$(cat $'buch\xe9.vcf')" "FN:Ann Smith"

# Names in messages: a stray byte as \xHH, a newline and a terminal's escape as text, the
# message on one line.
touch plain
run --data-folder $'plain/b\xfcro'
expect_equal "a folder under a file: status" 20 "$status"
expect_equal "a folder under a file: message" \
    'telvara: cannot use the data folder plain/b\xfcro: Not a directory' "$err"
run --data-folder $'plain/new\nline\e[31mred'
expect_equal "control characters: status" 20 "$status"
expect_equal "control characters: message" \
    'telvara: cannot use the data folder plain/new\nline\x1b[31mred: Not a directory' "$err"
run --data-folder "$office" --export-csv $'missing\xfc/out\n.csv'
expect_equal "an output in a missing folder: lines" 1 "$(wc -l <"$scratch/err")"
expect_contains "an output in a missing folder" "$err" 'missing\xfc/out\n.csv'
case $err in *$'\e'* | *$'\xfc'*) fail "raw bytes on standard error: $err" ;; esac

finish
