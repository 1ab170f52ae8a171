#!/usr/bin/env bash
# The real program's --import-phone-book and --export-phone-book, without a display: the
# summary and its statuses, standard input and output, the second import adding nothing,
# an export that changes nothing in the folder, and a round trip through a fresh folder.
# Usage: phone_book_command.sh TELVARA
set -u
. "$(dirname "$0")/../desktop/test_lib.sh"
telvara=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/cwd" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# run ARGS...: runs Telvara with no display from $scratch/cwd; sets status, out and err.
run()
{
    (cd "$scratch/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/runtime" \
        "$telvara" "$@" <"${stdin:-/dev/null}" >"$scratch/out" 2>"$scratch/err")
    status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nN:Smith;Ann;;;\r\nTEL;TYPE=CELL:555-0101\r\nTEL;TYPE=WORK:555-0100\r\nEND:VCARD\r\n' \
    >"$scratch/cwd/two.vcf"
printf 'BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=C9mile;Zo=EB;;;\r\nTEL:1\r\nEND:VCARD\r\n' \
    >"$scratch/cwd/latin.vcf"
printf 'Name;Company;Phone\r\nBob;"Lee, Sons";555-0200\r\nNo Number;;\r\n' >"$scratch/cwd/some.csv"

# Into a folder that does not exist yet: it is made, with its data files.
run --data-folder "$scratch/office" --import-phone-book two.vcf
expect_equal "first import: status" 0 "$status"
expect_contains "first import: summary" "$out" "Added to the phone book from two.vcf: 2"
expect_contains "first import: summary" "$out" "Refused: 0"
expect_equal "first import: standard error" "" "$err"
expect_equal "first import: phone.dat" 178 "$(stat -c %s "$scratch/office/phone.dat")"
after_first=$(sha256sum <"$scratch/office/phone.dat")

run --data-folder "$scratch/office" --import-phone-book two.vcf
expect_equal "second import: status" 0 "$status"
expect_contains "second import: nothing added" "$out" "Added to the phone book from two.vcf: 0"
expect_contains "second import: already there" "$out" "Already there: 2"
expect_equal "second import: phone.dat unchanged" "$after_first" "$(sha256sum <"$scratch/office/phone.dat")"

stdin="$scratch/cwd/latin.vcf" run --data-folder "$scratch/office" --import-phone-book -
expect_equal "standard input: status" 0 "$status"
expect_contains "standard input: named" "$out" "Added to the phone book from standard input: 1"
expect_equal "standard input: the record" "455a6feb20c96d696c65" "$(tail -c 89 "$scratch/office/phone.dat" | head -c 10 | od -An -tx1 | tr -d ' \n')"

run --data-folder "$scratch/office" --import-phone-book some.csv
expect_equal "a card refused: status" 3 "$status"
expect_contains "a row refused: its line" "$out" "line 3: a row without a number (\"No Number\")"
expect_contains "a card refused: the rest added" "$out" "Added to the phone book from some.csv: 1"
before_refusals=$(sha256sum <"$scratch/office/phone.dat")

printf 'Just a letter to Ann\r\nwith no table in it\r\n' >"$scratch/cwd/letter.txt"
run --data-folder "$scratch/office" --import-phone-book letter.txt
expect_equal "neither vCard nor CSV: status" 2 "$status"
expect_contains "neither vCard nor CSV: message" "$err" "letter.txt is neither a vCard nor a CSV file"
printf 'Email,Notes\r\nann@example.org,hi\r\n' >"$scratch/cwd/mail.csv"
run --data-folder "$scratch/office" --import-phone-book mail.csv
expect_equal "CSV without the columns: status" 2 "$status"
expect_contains "CSV without the columns: the header named" "$err" '"Email,Notes"'
run --data-folder "$scratch/office" --import-phone-book missing.vcf
expect_contains "missing file: message" "$err" "cannot read missing.vcf"
expect_equal "refusals: phone.dat unchanged" "$before_refusals" "$(sha256sum <"$scratch/office/phone.dat")"

# The export changes nothing in the folder, and refuses to write over its files.
snapshot() { (cd "$scratch/office" && ls -la --time-style=full-iso . | grep -v ' \.\.$' && sha256sum ./*); }
before=$(snapshot)
run --data-folder "$scratch/office" --export-phone-book book.vcf
expect_equal "export .vcf: status" 0 "$status"
expect_contains "export .vcf: version 4.0" "$(cat "$scratch/cwd/book.vcf")" $'VERSION:4.0\r'
expect_equal "export .vcf: cards" 4 "$(grep -c '^BEGIN:VCARD' "$scratch/cwd/book.vcf")"
run --data-folder "$scratch/office" --export-phone-book book3.vcf --vcard-version 3.0
expect_contains "export 3.0: version" "$(cat "$scratch/cwd/book3.vcf")" $'VERSION:3.0\r'
run --data-folder "$scratch/office" --export-phone-book book.csv
expect_equal "export .csv: first row" $'Name,Company,Phone,Letter\r' "$(head -n 1 "$scratch/cwd/book.csv")"
expect_contains "export .csv: a quoted company" "$(cat "$scratch/cwd/book.csv")" '"Lee, Sons"'
run --data-folder "$scratch/office" --export-phone-book - --format csv
expect_equal "export to standard output: status" 0 "$status"
expect_equal "export to standard output: same as the file" "$(cat "$scratch/cwd/book.csv")" "$out"
run --data-folder "$scratch/office" --export-phone-book "$scratch/office/phone.dat" --format vcard
expect_equal "export over phone.dat: status" 2 "$status"
expect_contains "export over phone.dat: message" "$err" "has the name of one of Telvara's data files"
run --data-folder "$scratch/office" --export-phone-book book.txt
expect_equal "export without a format: status" 2 "$status"
expect_contains "export without a format: message" "$err" "--format vcard or --format csv"
run --data-folder "$scratch/office" --export-phone-book book.csv --vcard-version 3.0
expect_equal "vCard version with CSV: status" 2 "$status"
expect_equal "export: the folder unchanged" "$before" "$(snapshot)"

# Back into an empty folder from each export: the same phone.dat, byte for byte.
for file in book.vcf book3.vcf book.csv; do
    run --data-folder "$scratch/again-$file" --import-phone-book "$file"
    expect_equal "round trip through $file: status" 0 "$status"
    if ! cmp -s "$scratch/office/phone.dat" "$scratch/again-$file/phone.dat"; then
        fail "round trip through $file: phone.dat differs"
    fi
done

finish
