#!/usr/bin/env bash
# Times --import-phone-book on vCard and CSV files of 25,000 to 200,000 contacts (each with
# a name, a company and two numbers, so twice as many entries), each into an empty folder
# and once more into the full one (every entry already there), and prints the time per
# contact: flat figures mean time linear in the file's size. Builds Release into
# build-bench/ first. Not a test: it asserts nothing.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-packages.sh"
cmake -S "$repo" -B "$repo/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVARA_TESTS=OFF >/dev/null
cmake --build "$repo/build-bench" -j6 --target telvara >/dev/null
telvara="$repo/build-bench/telvara"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

python3 - "$scratch" <<'PY'
import sys
folder = sys.argv[1]
for count in (25000, 50000, 100000, 200000):
    with open(f"{folder}/{count}.vcf", "w", encoding="utf-8", newline="") as f:
        for i in range(count):
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\n"
                    f"N:Fam\u00edlia{i};Given{i};;;\r\nFN:Given{i} Fam\u00edlia{i}\r\n"
                    f"ORG:Company {i % 977}\\, Ltd\r\nTEL;TYPE=WORK:+1 555 {i:07d}\r\n"
                    f"TEL;TYPE=CELL:+1 556 {i:07d}\r\nNOTE:a note that is long enough to be fol\r\n ded\r\n"
                    "END:VCARD\r\n")
    with open(f"{folder}/{count}.csv", "w", encoding="utf-8", newline="") as f:
        f.write("First Name,Last Name,Company,Business Phone,Mobile Phone\r\n")
        for i in range(count):
            f.write(f"Given{i},Fam\u00edlia{i},\"Company {i % 977}, Ltd\",+1 555 {i:07d},+1 556 {i:07d}\r\n")
PY

seconds() { python3 -c 'import sys,time; print(f"{time.time():.6f}")'; }
printf '%-8s %9s %12s %16s %14s %16s\n' format contacts bytes "empty folder s" "us/contact" "again (all there) s"
for kind in vcf csv; do
    for count in 25000 50000 100000 200000; do
        file="$scratch/$count.$kind"
        rm -rf "$scratch/office"
        start=$(seconds)
        "$telvara" --data-folder "$scratch/office" --import-phone-book "$file" >"$scratch/out"
        middle=$(seconds)
        "$telvara" --data-folder "$scratch/office" --import-phone-book "$file" >/dev/null
        end=$(seconds)
        entries=$(python3 -c "print(f'{2 * $count:,}')")
        grep -q "from $file: $entries\$" "$scratch/out" || { echo "unexpected summary:"; head -n 3 "$scratch/out"; }
        python3 -c "
import sys
count, size, a, b, c = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
print(f'{sys.argv[6]:<8} {count:>9} {size:>12} {b - a:>16.3f} {(b - a) / count * 1e6:>14.2f} {c - b:>16.3f}')
" "$count" "$(stat -c %s "$file")" "$start" "$middle" "$end" "$kind"
    done
done
