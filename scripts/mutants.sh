#!/usr/bin/env bash
# Puts faults that the office month must catch back into a copy of the code, one at a time,
# runs the month on each, and prints a table of the faults caught and missed.
#
#   scripts/mutants.sh [--seeds "21 5"] [--days N] [--only NAME,...] [--fuzz-seconds N] [--list]
#
# Each fault is a change keyed on the code's own text (perl substitutions, each of which must
# match exactly once): a fault whose text is no longer in the code is reported as "does not
# apply", never as caught. The code as it is runs first, each kind of trouble alone, with
# every seed: a kind that fails there is reported, and left out of the runs that judge a
# fault, so that a fault is caught only by a check that holds on the code as it is. Builds
# an optimised copy into build-mutants/ (or $TELVARA_MUTANTS_WORK); takes about a minute per
# fault and seed. A fault that a fuzz target must catch too is also run through that target
# (built with clang's libFuzzer, for --fuzz-seconds, 60 by default, 0 to leave them out).
# Ends with status 0 when every fault that applies is caught, 1 otherwise.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(realpath -m "${TELVARA_MUTANTS_WORK:-$repo/build-mutants}")"
seeds="21 5"
days=21
only=""
fuzz_seconds=60

# name @ file @ perl substitutions, separated by ";;", each on the file or on FILE::: before it
#      @ kinds of trouble that must catch it @ what it does @ the fuzz target that must catch it too
mutants=(
"lock-identity@datastore/folder_lock.cpp@s#if \(!locked \|\| StillNamedLockFile\(fd_, network_\)\)#if (!locked || true)#@lockreplaced,lockinhold@the lock file's identity is not checked after the lock is taken@"
"counter-after-append-unrepaired@datastore/message_log.cpp@s#\n    CountMessageId\(store_, id\);\n(.*?\n    messages\.Write\(message\);\n    IoCheck\(\);\n)#\n\$1    CountMessageId(store_, id);\n#s;;datastore/message_counter.cpp:::s#return std::max\(store\.messageId\.Value\(\), highest\);#return store.messageId.Value();#@seam,kill@msgid.dat is written after the append, and a counter below a stored id is not repaired@"
"counter-after-append@datastore/message_log.cpp@s#\n    CountMessageId\(store_, id\);\n(.*?\n    messages\.Write\(message\);\n    IoCheck\(\);\n)#\n\$1    CountMessageId(store_, id);\n#s@seam,kill@msgid.dat is written after the append@"
"journal-unchecked@datastore/renumbering.cpp@s#if \(check\.verdict == JournalCheck::Verdict::Foreign\) \{(\n\s*const SetAsideJournal)#if (false) {\$1#@journal@a journal that does not belong is applied all the same@renumbering"
"journal-counts-unchecked@datastore/renumbering.cpp@s#if \(messages > static_cast<std::uint64_t>\(kMostStoredMessages\) \|\|\n\s*words != kHeaderWords \+ messages \+ lastReads \+ kChecksumWords\) \{#if (false) {#@journal@a journal's header counts are not compared with its size@renumbering"
"journal-digest-unchecked@datastore/renumbering.cpp@s#check\.verdict = JournalCheck::Verdict::Foreign;(\n\s*check\.reason = \"was written for other messages)#check.verdict = JournalCheck::Verdict::Finish;\$1#@journal@a whole, well-formed journal of another folder's messages is applied@renumbering"
"stale-journal-applied@datastore/renumbering.cpp@s#last && journal\.count != static_cast<std::uint16_t>\(\*last \+ 1\)#false#@stalejournal@a journal of an earlier renumbering of this folder is applied@"
"export-name-unchecked@datastore/export_output.cpp@s#if \(IsFolderFileName\(output\.name_\)\) \{#if (false) {#@none@an export's output may have a name of the folder's files@"
"shared-skip-queue@datastore/folder_lock.cpp@s#if \(!wait\.Take\(fd_, type, kQueueByte\)\) \{#if (level == Level::Exclusive \&\& !wait.Take(fd_, type, kQueueByte)) {#@readers@shared holds do not line up on the queue byte@"
"partial-cut-off-by-one@datastore/record_file.cpp@s#::ftruncate\(fd_, length - length % recordSize_\)#::ftruncate(fd_, length - length % recordSize_ - 1)#@tails@start-up cuts a partial record one byte too far@data_files"
"unflushed-rename@datastore/data_store.cpp@s#fill\(scratch\);\n    scratch\.Sync\(\);\n    IoCheck\(\);\n#fill(scratch);\n#@none@a scratch file is renamed into place without being flushed@"
"counter-lock-skipped@datastore/data_store.cpp@s#!folderLock\.(?:AlsoLock\(counter\)|LockCounterFile\(idFile\.Name\(\)\.c_str\(\)\))#false#@lockinhold@an exclusive hold takes no lock on msgid.dat@"
)

while [ $# -gt 0 ]; do
    case "$1" in
    --seeds) seeds="$2"; shift 2 ;;
    --days) days="$2"; shift 2 ;;
    --only) only=",$2,"; shift 2 ;;
    --fuzz-seconds) fuzz_seconds="$2"; shift 2 ;;
    --list)
        for m in "${mutants[@]}"; do
            IFS='@' read -r name file _ kinds what target <<<"$m"
            printf '%-32s %-36s %-26s %-12s %s\n' "$name" "$file" "$kinds" "${target:--}" "$what"
        done
        exit 0
        ;;
    *)
        sed -n '2,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
    esac
done

"$repo/scripts/install-packages.sh" >/dev/null
src="$work/src"
build="$work/build"
logs="$work/logs"
mkdir -p "$src" "$logs"
echo "telvara: copying the code into $src"
rm -rf "$src"
mkdir -p "$src"
tar -C "$repo" --exclude='./.git' --exclude='./build*' -cf - . | tar -C "$src" -xf -
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVARA_SANITIZE=OFF -DTELVARA_TESTS=ON >/dev/null

build_office() {
    cmake --build "$build" --target office_year office_desk office_shim telvara -j "${TELVARA_JOBS:-8}" >"$logs/build.log" 2>&1
}

# Runs the month with the seed and the kinds of trouble; prints the first broken invariant,
# or nothing when the month passed. Status 0 when it passed, 1 when it broke, 2 otherwise.
month() {
    local seed="$1" kinds="$2" log="$3"
    local status=0
    QT_QPA_PLATFORM=offscreen timeout 1200 "$build/office_year" --desk "$build/office_desk" --program "$build/telvara" \
        --shim "$build/tests/office/liboffice_shim.so" --days "$days" --start-id 30500 --seed "$seed" \
        --faults "$kinds" >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        return 0
    fi
    if grep -q 'INVARIANT BROKEN' "$log"; then
        grep -m1 'INVARIANT BROKEN' "$log" | sed 's/^office: INVARIANT BROKEN: //'
        return 1
    fi
    echo "office_year ended with status $status (see $log)"
    return 2
}

if [ "$fuzz_seconds" -gt 0 ] && ! command -v clang++ >/dev/null; then
    echo "telvara: the fuzz targets are left out: clang++ is missing"
    fuzz_seconds=0
fi

# Runs a fuzz target of the copy for fuzz_seconds from its seed corpus; prints what it found.
# Status 0 when it found nothing, 1 when it found a wrong result or a crash, 2 otherwise.
fuzz() {
    local target="$1" log="$2"
    if ! TELVARA_FUZZ_BUILD="$work/fuzz-build" TELVARA_FUZZ_JOBS="${TELVARA_JOBS:-8}" bash "$src/scripts/fuzz.sh" --build \
        >"$log" 2>&1; then
        echo "the fuzz build failed (see $log)"
        return 2
    fi
    rm -rf "$work/fuzz-build/corpus/$target" "$work/fuzz-build/artifacts/$target"
    local status=0
    TELVARA_FUZZ_BUILD="$work/fuzz-build" bash "$src/scripts/fuzz.sh" --ci "$target" "$fuzz_seconds" >>"$log" 2>&1 ||
        status=$?
    if [ "$status" -eq 0 ]; then
        return 0
    fi
    if grep -q 'WRONG RESULT' "$log"; then
        grep -m1 'WRONG RESULT' "$log" | sed 's/^fuzz: WRONG RESULT: /wrong result: /'
    else
        grep -m1 'ERROR: ' "$log" | sed 's/^==[0-9]*==//'
    fi
    return 1
}

echo "telvara: building the code as it is"
build_office
kinds_used=$(for m in "${mutants[@]}"; do IFS='@' read -r _ _ _ kinds _ _ <<<"$m"; echo "$kinds"; done | tr ',' '\n' | sort -u)
failing=","
for kind in $kinds_used; do
    for seed in $seeds; do
        echo "telvara: the code as it is, $kind, seed $seed"
        if ! said=$(month "$seed" "$kind" "$logs/as-it-is-$kind-$seed.log"); then
            echo "telvara:   fails: $said"
            failing="$failing$kind,"
            break
        fi
    done
done

rows=()
missed=0
for m in "${mutants[@]}"; do
    IFS='@' read -r name file patch kinds what target <<<"$m"
    if [ -n "$only" ] && [[ "$only" != *",$name,"* ]]; then
        continue
    fi
    applies=1
    IFS=$'\x1f' read -r -a edits <<<"${patch//;;/$'\x1f'}"
    changed=()
    for edit in "${edits[@]}"; do
        target_file="$file"
        if [[ "$edit" == *:::* ]]; then
            target_file="${edit%%:::*}"
            edit="${edit#*:::}"
        fi
        changed+=("$target_file")
        if [ ! -f "$repo/$target_file" ]; then
            applies=0
            continue
        fi
        cp "$repo/$target_file" "$src/$target_file"
    done
    for edit in "${edits[@]}"; do
        target_file="$file"
        if [[ "$edit" == *:::* ]]; then
            target_file="${edit%%:::*}"
            edit="${edit#*:::}"
        fi
        if [ ! -f "$src/$target_file" ] ||
            ! perl -0777 -i -pe 'BEGIN { $n = 0 } $n += '"$edit"'; END { exit($n == 1 ? 0 : 3) }' "$src/$target_file" \
                2>>"$logs/patch.log"; then
            applies=0
        fi
    done
    judged=""
    for kind in ${kinds//,/ }; do
        if [[ "$failing" != *",$kind,"* ]]; then
            judged="$judged${judged:+,}$kind"
        fi
    done
    if [ "$applies" -eq 0 ]; then
        rows+=("$name@does not apply@the code at $file no longer has the text it changes")
    elif [ -z "$judged" ]; then
        rows+=("$name@not judged@the code as it is already fails $kinds")
    else
        echo "telvara: $name ($what), $judged"
        if ! build_office; then
            rows+=("$name@does not build@see $logs/build.log")
            missed=1
        else
            verdict="missed"
            detail="seeds $seeds, $days days, $judged"
            for seed in $seeds; do
                status=0
                said=$(month "$seed" "$judged" "$logs/$name-$seed.log") || status=$?
                if [ "$status" -eq 1 ]; then
                    verdict="caught"
                    detail="seed $seed: $said"
                    break
                elif [ "$status" -eq 2 ]; then
                    verdict="error"
                    detail="seed $seed: $said"
                fi
            done
            [ "$verdict" = "caught" ] || missed=1
            fuzzed="-"
            if [ -n "$target" ] && [ "$fuzz_seconds" -gt 0 ]; then
                echo "telvara: $name, fuzz target $target for $fuzz_seconds s"
                status=0
                said=$(fuzz "$target" "$logs/$name-fuzz.log") || status=$?
                case "$status" in
                0) fuzzed="$target: missed"; missed=1 ;;
                1) fuzzed="$target: caught ($said)" ;;
                *) fuzzed="$target: error ($said)"; missed=1 ;;
                esac
            fi
            rows+=("$name@$verdict@$detail@$fuzzed")
        fi
    fi
    for restored in "${changed[@]}"; do
        if [ -f "$repo/$restored" ]; then
            cp "$repo/$restored" "$src/$restored"
        fi
    done
done

echo
echo "| fault | month | how | fuzz target |"
echo "|---|---|---|---|"
if [ "$failing" != "," ]; then
    echo "| (the code as it is) | fails | ${failing:1:-1} | |"
fi
for row in "${rows[@]}"; do
    IFS='@' read -r name verdict detail fuzzed <<<"$row"
    echo "| $name | $verdict | ${detail//|/\\|} | ${fuzzed:--} |"
done
exit "$missed"
