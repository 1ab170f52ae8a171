#!/bin/bash
# Power cuts of a desk's computer, on real kernels: for each of ext4, xfs and btrfs a
# user-mode Linux guest (the network lab's root and kernel) whose data folder is a file
# system on a disk of its own. In the guest a desk (tests/office/office_desk, the real
# dialogs offscreen) takes messages, reads, deletes, adds and removes users in Setup, saves
# phone entries and the dial prefix, and renumbers; the guest's kernel is halted at chosen
# file operations of the desk (powercut_shim, preloaded) and killed at random moments; it
# boots again, Telvara starts on the folder, and the files are read byte by byte against
# what the desk said it stored (cycles.py). The file systems' guests run side by side.
#
#   sudo bash tests/powercut/run.sh
#
# Environment: TELVARA_POWERCUT=0 to leave it out (it says so and exits 77),
# POWERCUT_CUTS (cuts per file system, default 70: 210 in all), POWERCUT_SECONDS (no new
# cut after this long, default 1200; the file systems run side by side), POWERCUT_FILESYSTEMS
# (default "ext4 xfs btrfs"), POWERCUT_SEED (default a new one, printed), POWERCUT_KEEP=1 to
# keep the guests' folders in /var/cache/telvara-netlab/powercut, POWERCUT_SYNC_EVERY=1 to
# check the test itself (the desk syncs after every write, rename and unlink, so only a
# torn last write may break an invariant). Exit 0 when every
# invariant held, 1 when one broke, 77 when the machine cannot run it (the reason is printed).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=/var/cache/telvara-netlab
run=$cache/powercut
filesystems=${POWERCUT_FILESYSTEMS:-"ext4 xfs btrfs"}
cuts=${POWERCUT_CUTS:-70}
seed=${POWERCUT_SEED:-$((RANDOM * 32768 + RANDOM))}
seconds=${POWERCUT_SECONDS:-1200}
failed=0

skip() {
    echo "SKIP: $*"
    exit 77
}

if [[ ${TELVARA_POWERCUT:-1} != 1 ]]; then
    skip "the power-cut test is left out: TELVARA_POWERCUT=${TELVARA_POWERCUT}"
fi
[[ $EUID -eq 0 ]] || skip "the power-cut test needs root (debootstrap, the guests' root)"
command -v python3 > /dev/null || skip "python3 is needed to read the files back"
for tool in linux.uml debootstrap mkfs.xfs mkfs.btrfs; do
    command -v "$tool" > /dev/null || skip "$tool is not installed (scripts/install-packages.sh installs it)"
done

mkdir -p "$cache"
exec 9> "$cache/powercut.lock"
flock -n 9 || skip "another run of the power-cut test is in progress"

echo "power cut: seed $seed (POWERCUT_SEED=$seed repeats the plan of cuts), $cuts cuts on each of: $filesystems"
started_at=$(date +%s)

image=$(bash "$repo/tests/network/build-root.sh" 9>&-)
status=$?
[[ $status -eq 77 ]] && skip "the guests' root could not be built (see above)"
[[ $status -ne 0 ]] && { echo "FAIL: building the guests' root"; exit 1; }
image=$(tail -1 <<< "$image")

build=$repo/build-network
if ! bash "$repo/tests/network/build-programs.sh" "$cache/powercut-build.log" \
    telvara desk_driver office_desk powercut_shim 9>&-; then
    echo "FAIL: building the programs for the guests"
    exit 1
fi

if [[ -f $run/pgids ]]; then
    # Guests left by a run that was stopped before it could end them.
    while read -r old; do kill -KILL -- "-$old" 2> /dev/null; done < "$run/pgids"
fi
rm -rf "$run"
mkdir -p "$run/bin"
cp "$build/telvara" "$build/desk_driver" "$build/office_desk" "$build/powercut_shim.so" "$run/bin/" || exit 1

cleanup() {
    if [[ -f $run/pgids ]]; then
        while read -r old; do kill -KILL -- "-$old" 2> /dev/null; done < "$run/pgids"
    fi
    rm -f "$run"/*/root.cow
    if [[ ${POWERCUT_KEEP:-0} != 1 ]]; then
        rm -f "$run"/*/disk.img
        [[ $failed == 0 ]] && rm -rf "$run"/*/out
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

pids=()
for fs in $filesystems; do
    mkdir -p "$run/$fs/out"
    cp "$here/guest.sh" "$run/$fs/guest-init.sh"
    python3 "$here/cycles.py" --fs "$fs" --dir "$run/$fs" --root "$image" --bin "$run/bin" \
        --cuts "$cuts" --seed "$seed" --pgids "$run/pgids" \
        --seconds "$seconds" $([[ ${POWERCUT_SYNC_EVERY:-0} == 1 ]] && echo --sync-every) \
        > "$run/$fs.log" 2>&1 9>&- &
    pids+=($!)
done
index=0
for fs in $filesystems; do
    wait "${pids[$index]}"
    status=$?
    index=$((index + 1))
    cat "$run/$fs.log"
    [[ $status -ne 0 ]] && failed=1
    [[ $status -eq 2 ]] && echo "FAIL: $fs: the guest machinery failed (see above)"
done

echo
echo "Power cuts, seed $seed:"
grep -h '^summary' "$run"/*.log | sed 's/^summary /  /'
echo "The power-cut test took $(($(date +%s) - started_at)) s."
if [[ $failed -ne 0 ]]; then
    echo "invariants broken; to repeat: POWERCUT_SEED=$seed POWERCUT_CUTS=$cuts TELVARA_POWERCUT=1 bash tests/powercut/run.sh"
    exit 1
fi
echo "every invariant held"
exit 0
