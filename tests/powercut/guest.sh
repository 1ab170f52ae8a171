#!/bin/bash
# The first script of a power-cut guest, started by the lab root's /sbin/lab-init from the
# host folder mounted on /host; the programs are in the host folder that the kernel command
# line names as pcbin. One boot is one cycle of /host/cycle.env:
#   1. mount the data disk (/dev/ubdb), which replays its journal after a cut;
#   2. the first cycle makes the data folder and then runs the control: a file written and
#      synced, one written and not, and the power cut at once;
#   3. later cycles start Telvara on the folder as the program starts (desk_driver
#      startup), copy the files off as start-up left them, take one message (its id must
#      be a fresh one) and copy them again;
#   4. the desk (office_desk) carries out /host/commands with the cut library preloaded,
#      its lines going straight to the host; the kernel is halted at the chosen operation,
#      or killed from outside at a chosen moment, or halted after the last command.
# Everything this script and the desk say is written through hostfs, which writes to the
# host file before the write returns.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/xdg
mkdir -p -m 700 /tmp/xdg
# shellcheck disable=SC1091
. /host/cycle.env
out=/host/out/$CYCLE
mkdir -p "$out" /pcbin /mnt/disk
mount -t hostfs none /pcbin -o "${pcbin:?}"
shim=/pcbin/powercut_shim.so

say() { echo "$*" >> "$out/guest.log"; }
halt_now() {
    LD_PRELOAD=$shim POWERCUT_NOW=1 /bin/true
    sleep 60
}

if ! mount /dev/ubdb /mnt/disk 2>> "$out/guest.log"; then
    say "mountfail"
    dmesg | tail -30 >> "$out/guest.log"
    halt_now
fi
say "mounted $(grep ' /mnt/disk ' /proc/mounts)"
folder=/mnt/disk/office

copy_files() {
    mkdir -p "$1"
    cp -a "$folder/." "$1/"
}

if [[ $CYCLE == 0 ]]; then
    mkdir -p "$folder"
    cp /host/fixtures/* "$folder/"
    sync
    # The control: the synced file must be there after the cut, the other one must not.
    head -c 65536 /dev/urandom > /tmp/control
    cp /tmp/control /host/control.bytes
    dd if=/tmp/control of=/mnt/disk/control-synced bs=65536 conv=fsync status=none
    sync -f /mnt/disk
    dd if=/tmp/control of=/mnt/disk/control-unsynced bs=65536 status=none
    say "control written"
    halt_now
fi

cd "$folder" || halt_now
if [[ $CYCLE == 1 ]]; then
    for name in synced unsynced; do
        if [[ -e /mnt/disk/control-$name ]]; then
            echo "$name $(stat -c %s "/mnt/disk/control-$name") $(sha256sum < "/mnt/disk/control-$name" | cut -c1-64)"
        else
            echo "$name missing"
        fi
    done > "$out/control.txt"
    echo "expected $(sha256sum < /host/control.bytes | cut -c1-64)" >> "$out/control.txt"
fi

/pcbin/desk_driver startup - - > "$out/startup.txt" 2>&1
copy_files "$out/started"
if [[ ${COUNTER:-} != "" ]]; then
    # The counter near the last id, so that this cycle's messages run out of ids and
    # renumber; made durable here, as the folder's state before the cycle.
    printf "$COUNTER" > msgid.dat
    sync
fi
echo "take Ann fresh-$CYCLE" | LD_PRELOAD=$shim POWERCUT_SYNC_EVERY="${SYNC_EVERY:-}" /pcbin/office_desk > "$out/fresh.txt" 2>&1
copy_files "$out/fresh"

say "running"
LD_PRELOAD=$shim POWERCUT_AT="${CUT_AT:-}" POWERCUT_WHEN="${CUT_WHEN:-before}" \
    POWERCUT_NOTE="$out/cut.txt" POWERCUT_SYNC_EVERY="${SYNC_EVERY:-}" POWERCUT_TRACE="${TRACE:+$out/trace.txt}" \
    /pcbin/office_desk < /host/commands > "$out/run.txt" 2> "$out/run.err"
say "finished $?"
halt_now
