#!/bin/bash
# The network lab: desks on two computers sharing one data folder on a file server, over
# NFSv3 (with the lock manager), NFSv4.2 and SMB3, on real kernels. Three user-mode Linux
# kernels run as processes of this machine, on a bridge inside a network namespace of the
# lab's own that reaches nothing else: a file server, and two desk machines that run the
# program's desk driver (tests/desks/desk_driver.cpp) on the share at once. Afterwards the
# files are copied off the server's disk and read byte by byte (check_folder.py).
#
#   sudo bash tests/network/run.sh
#
# Environment: NETLAB_PROTOCOLS (default "nfs3 nfs4 smb3"), NETLAB_MESSAGES (default 500
# per desk), NETLAB_DRIVER_ENV (variables set for the desk driver in the guests, for
# diagnosis) and NETLAB_EXTRA_FILES (host files copied to the guests' /host/bin for it),
# NETLAB_SAMBA_KEEPALIVE (default 1: Samba finds a vanished client by TCP keepalive, as the
# README tells an office to set it; 0 tries Samba's defaults, with which a stopped desk's
# lock can outlast the lab's wait, and the run fails),
# NETLAB_KEEP=1 to leave the guests' logs and copied files in
# /var/cache/telvara-netlab/run. Exit 0 when every invariant held, 1 when one broke or a
# guest did not boot, 77 when the machine cannot run the lab (the reason is printed).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=/var/cache/telvara-netlab
run=$cache/run
ns=telvara-netlab
protocols=${NETLAB_PROTOCOLS:-"nfs3 nfs4 smb3"}
messages=${NETLAB_MESSAGES:-500}
started_at=$(date +%s)

declare -A pgid=() address=([server]=10.213.7.1 [desk1]=10.213.7.2 [desk2]=10.213.7.3)
declare -A tap=([server]=lab0 [desk1]=lab1 [desk2]=lab2) mac=([server]=02:4c:41:42:00:01 [desk1]=02:4c:41:42:00:02 [desk2]=02:4c:41:42:00:03)
failures=()
boots=0

say() { printf '[%4ds] %s\n' $(($(date +%s) - started_at)) "$*"; }

stop_guest() {
    local name=$1
    if [[ -n ${pgid[$name]:-} ]]; then
        kill -KILL -- "-${pgid[$name]}" 2> /dev/null
        wait "${pgid[$name]}" 2> /dev/null
        unset "pgid[$name]"
    fi
}

owns_run=0
cleanup() {
    # Only the run that made the run folder and the namespace ends them.
    [[ $owns_run == 1 ]] || return 0
    for name in "${!pgid[@]}"; do
        stop_guest "$name"
    done
    ip netns del "$ns" 2> /dev/null
    rm -f "$run"/*.cow
    if [[ ${NETLAB_KEEP:-0} != 1 && ${#failures[@]} -eq 0 ]]; then
        rm -rf "$run/out"
    fi
}

skip() {
    echo "SKIP: $*"
    cleanup
    exit 77
}

fail() {
    failures+=("$1")
    say "FAIL: $1"
}

# The lab could run but did not: a guest that does not boot is a failure, never a skip.
abort() {
    echo "FAIL: $*"
    cleanup
    exit 1
}

# ---- what the machine must offer ------------------------------------------------------
[[ $EUID -eq 0 ]] || skip "the lab needs root (network namespaces, tap devices, debootstrap)"
[[ -c /dev/net/tun ]] || skip "no /dev/net/tun"
ip netns add telvara-netlab-probe 2> /dev/null || skip "ip netns does not work here"
ip netns del telvara-netlab-probe
if ! command -v linux.uml > /dev/null || ! command -v debootstrap > /dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y user-mode-linux debootstrap > /dev/null 2>&1 ||
        skip "user-mode-linux or debootstrap is not installed and cannot be installed"
fi
command -v python3 > /dev/null || skip "python3 is needed to read the files back"

# One run at a time: the cached root, the namespace, the taps and the run folder have
# fixed names.
mkdir -p "$cache"
exec 9> "$cache/lock"
flock -n 9 || skip "another run of the lab is in progress"

image=$(bash "$here/build-root.sh" 9>&-)
status=$?
[[ $status -eq 77 ]] && skip "the guests' root could not be built (see above)"
[[ $status -ne 0 ]] && { echo "FAIL: building the guests' root"; exit 1; }
image=$(tail -1 <<< "$image")
say "guests' root: $image"

# The guests run a build without sanitizers, so they need no sanitizer runtime.
build=$repo/build-network
if ! bash "$here/build-programs.sh" "$cache/build.log" telvara desk_driver 9>&-; then
    echo "FAIL: building telvara and desk_driver for the guests"
    exit 1
fi

# ---- the run folder that the guests see as /host ------------------------------------------
owns_run=1
if [[ -f $run/pgids ]]; then
    # Guests left by a run of this script that was stopped before it could end them.
    while read -r old; do kill -KILL -- "-$old" 2> /dev/null; done < "$run/pgids"
fi
ip netns del "$ns" 2> /dev/null
rm -rf "$run"
mkdir -p "$run/q" "$run/bin" "$run/logs" "$run/out" "$run/fixtures"
cp "$here/guest-init.sh" "$run/"
# Samba's [global] additions: the keepalive that finds a vanished client (the README's
# advice), unless NETLAB_SAMBA_KEEPALIVE=0 asks for Samba as it comes.
if [[ ${NETLAB_SAMBA_KEEPALIVE:-1} == 1 ]]; then
    echo "socket options = SO_KEEPALIVE TCP_KEEPIDLE=30 TCP_KEEPINTVL=10 TCP_KEEPCNT=3" > "$run/smb-global.conf"
else
    : > "$run/smb-global.conf"
fi
cp "$build/desk_driver" "$build/telvara" ${NETLAB_EXTRA_FILES:-} "$run/bin/"
trap cleanup EXIT
trap 'exit 1' INT TERM

# Two users, Ann first: the desks' messages are for the first listed user.
python3 - "$run/fixtures" << 'EOF'
import sys
def user(name):
    return name.encode() + b"\0" * (36 - len(name)) + (1).to_bytes(2, "little")
open(sys.argv[1] + "/user.dat", "wb").write(user("Ann") + user("Bob"))
EOF

# ---- the network: a bridge and a tap per guest, nothing else ---------------------------------
ip netns add "$ns" || skip "cannot make the network namespace"
ip -n "$ns" link set lo up
ip -n "$ns" link add labbr type bridge
ip -n "$ns" link set labbr up
for name in server desk1 desk2; do
    ip -n "$ns" tuntap add "${tap[$name]}" mode tap || skip "cannot make tap devices"
    ip -n "$ns" link set "${tap[$name]}" master labbr
    ip -n "$ns" link set "${tap[$name]}" up
done

boot() {
    local name=$1
    boots=$((boots + 1))
    rm -f "$run/q/$name/ready"
    # Its own session and process group: SIGKILL to the group is a power cut. The
    # copy-on-write file is the machine's disk, kept over a power cut.
    setsid ip netns exec "$ns" linux.uml umid="netlab-$name-$boots" \
        "ubd0=$run/$name.cow,$image" root=/dev/ubda rw mem=768M init=/sbin/lab-init \
        "labdir=$run" "labname=$name" "labip=${address[$name]}" "labserver=${address[server]}" \
        "labdesk1=${address[desk1]}" "labdesk2=${address[desk2]}" \
        con=null con0=null,fd:1 "eth0=tuntap,${tap[$name]},${mac[$name]}" \
        >> "$run/logs/$name.console" 2>&1 < /dev/null 9>&- &
    pgid[$name]=$!
    echo "${pgid[$name]}" >> "$run/pgids"
}

wait_ready() {
    local name=$1 limit=$2 waited=0
    while [[ ! -e $run/q/$name/ready ]]; do
        sleep 0.5
        waited=$((waited + 1))
        if ((waited > limit * 2)); then
            tail -20 "$run/logs/$name.console"
            return 1
        fi
    done
}

# ---- commands in the guests --------------------------------------------------------------
# Starts a shell script in the guest; sets JOB to its name, whose .out, .rc the guest writes.
# Names are unique across the subshells that command substitutions run in.
start_job() {
    local name=$1 script=$2
    JOB=$(mktemp -u "$run/q/$name/jXXXXXXXX")
    printf '%s\n' "$script" > "$JOB.tmp"
    mv "$JOB.tmp" "$JOB.sh"
}

# Waits up to LIMIT seconds for the job; its exit status, 124 when it did not end.
wait_job() {
    local job=$1 limit=$2 waited=0
    while [[ ! -e $job.rc ]]; do
        sleep 0.2
        waited=$((waited + 1))
        ((waited > limit * 5)) && return 124
    done
    return "$(cat "$job.rc")"
}

# Runs a script in the guest and prints its output; its exit status.
guest() {
    local name=$1 limit=$2 script=$3
    start_job "$name" "$script"
    wait_job "$JOB" "$limit"
    local status=$?
    cat "$JOB.out" 2> /dev/null
    return $status
}

# A desk driver command in FOLDER on the share; its lines go to the job's output, its
# errors beside it.
desk_script() {
    local folder=$1
    shift
    local script="(export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/xdg ${NETLAB_DRIVER_ENV:-}; mkdir -p -m 700 /tmp/xdg; cd /mnt/office/$folder || exit 9"
    local command
    for command in "$@"; do
        script+="; /host/bin/desk_driver $command 2>> /host/logs/driver-errors.log || { echo \"driver-exit \$? $command\"; exit 1; }"
    done
    printf '%s)' "$script"
}

mount_script() {
    local protocol=$1 point=$2 extra=${3:+,$3}
    case $protocol in
    nfs3) echo "mkdir -p $point && mount -t nfs -o vers=3,proto=tcp$extra server:/srv/office $point" ;;
    nfs4) echo "mkdir -p $point && mount -t nfs -o vers=4.2$extra server:/srv/office $point" ;;
    smb3) echo "mkdir -p $point && printf 'username=desk\npassword=lab-desk\n' > /root/smb.cred && chmod 600 /root/smb.cred &&
        mount -t cifs //server/office $point -o vers=3.1.1,credentials=/root/smb.cred$extra" ;;
    esac
}

# A new folder on the server with the two users in it.
new_folder() {
    local folder=$1
    guest server 30 "mkdir -p /srv/office/$folder && cp /host/fixtures/user.dat /srv/office/$folder/ &&
        chown -R desk /srv/office/$folder && chmod -R a+rwX /srv/office/$folder" > /dev/null
}

# Copies a folder's files off the server's disk for reading on this machine.
copy_out() {
    local folder=$1
    mkdir -p "$run/out/$folder"
    guest server 60 "cp /srv/office/$folder/* /host/out/$folder/" > /dev/null
}

check() {
    local label=$1
    shift
    local output
    output=$(python3 "$here/check_folder.py" "$@")
    local status=$?
    sed "s/^/        /" <<< "$output"
    if [[ $status -ne 0 ]]; then
        fail "$label: $(grep '^FAIL' <<< "$output" | head -3 | tr '\n' ';')"
        return 1
    fi
    return 0
}

lines_of() { grep -c "^$2" "$1" 2> /dev/null || true; }

# Waits until a job's output has a line starting with WORD; false after LIMIT seconds.
wait_line() {
    local job=$1 word=$2 limit=$3 waited=0
    until grep -q "^$word" "$job.out" 2> /dev/null; do
        sleep 0.1
        waited=$((waited + 1))
        ((waited > limit * 10)) && return 1
        [[ -e $job.rc ]] && ! grep -q "^$word" "$job.out" 2> /dev/null && return 1
    done
    return 0
}

declare -A result=()

# ---- boot --------------------------------------------------------------------------------
say "booting the file server and two desk machines"
for name in server desk1 desk2; do boot "$name"; done
for name in server desk1 desk2; do
    wait_ready "$name" 240 || abort "the guest $name did not boot within 240 s (its console above)"
done
say "booted"
rtt=$(guest desk1 30 "ping -c 10 -i 0.2 -q server | tail -1")
say "round trip desk1 -> server: $rtt"

# ---- each protocol -------------------------------------------------------------------------
for protocol in $protocols; do
    say "=== $protocol ==="
    t_protocol=$(date +%s)
    mp=/mnt/office
    for desk in desk1 desk2; do
        guest "$desk" 60 "umount -f /mnt/office 2>/dev/null || umount -l /mnt/office 2>/dev/null; true" > /dev/null
    done

    # The mount warning, on desk2 before its normal mount: the option that keeps locks on
    # the computer gives the box, and names the option.
    case $protocol in nfs3) bad=nolock ;; nfs4) bad=local_lock=all ;; smb3) bad=nobrl ;; esac
    new_folder "$protocol-warn"
    warn=$(guest desk2 60 "$(mount_script "$protocol" /mnt/office "$bad") && grep ' /mnt/office ' /proc/self/mountinfo &&
        $(desk_script "$protocol-warn" "startup - -"); umount /mnt/office")
    echo "$warn" > "$run/logs/$protocol-warn.log"
    echo "$warn" | grep '^[0-9].* /mnt/office ' | sed "s/^/    mountinfo ($bad): /"
    if ! grep ' /mnt/office ' <<< "$warn" | grep -q "[ ,]${bad}[ ,]\|[ ,]${bad}\$"; then
        # The kernel did not take the option: the mount's locks are the server's, and no
        # box is right.
        result[$protocol, warn]="$bad not in effect"
        grep -q '^box The data folder is on the network share' <<< "$warn" &&
            fail "$protocol: a mount warning though mountinfo does not show $bad"
    elif grep -q "^box .*$bad" <<< "$warn"; then
        result[$protocol, warn]="box names $bad"
    else
        result[$protocol, warn]="NO BOX"
        fail "$protocol: no mount warning with $bad: $(grep '^box\|^started\|^refused\|driver-exit' <<< "$warn" | tr '\n' ' ')"
    fi

    for desk in desk1 desk2; do
        out=$(guest "$desk" 60 "$(mount_script "$protocol" "$mp")") || {
            fail "$protocol: $desk could not mount: $out"
            continue 2
        }
    done
    guest desk1 10 "grep ' /mnt/office ' /proc/self/mountinfo" | sed "s/^/    mountinfo (default): /"

    # Start-up alone, beside a desk in a command, and two at once: no box, started.
    new_folder "$protocol-start"
    alone=$(guest desk1 60 "$(desk_script "$protocol-start" "startup - -")")
    start_job desk1 "$(desk_script "$protocol-start" "hold 2 -")"
    holder=$JOB
    wait_line "$holder" holding 30 || fail "$protocol: desk1 could not hold the lock: $(tail -2 "$holder.out" | tr '\n' ' ')"
    beside=$(guest desk2 60 "$(desk_script "$protocol-start" "startup - -")")
    wait_job "$holder" 30
    start_job desk1 "$(desk_script "$protocol-start" "startup - -")"
    first=$JOB
    together=$(guest desk2 60 "$(desk_script "$protocol-start" "startup - -")")
    wait_job "$first" 60
    together+=$'\n'$(cat "$first.out")
    start_ok=1
    for what in alone beside together; do
        text=${!what}
        if grep -q '^box\|^refused\|driver-exit' <<< "$text" || ! grep -q '^started' <<< "$text"; then
            start_ok=0
            fail "$protocol: start-up $what: $(tr '\n' ' ' <<< "$text")"
        fi
    done
    result[$protocol, start]=$([[ $start_ok == 1 ]] && echo ok || echo FAIL)
    say "start-up alone, beside a command, two at once: ${result[$protocol, start]}"

    # Both machines take messages at once.
    mark=${#failures[@]}
    new_folder "$protocol-take"
    t0=$(date +%s.%N)
    start_job desk1 "$(desk_script "$protocol-take" "take $messages d1")"
    take1=$JOB
    start_job desk2 "$(desk_script "$protocol-take" "take $messages d2")"
    take2=$JOB
    wait_job "$take1" 900
    s1=$?
    wait_job "$take2" 900
    s2=$?
    t1=$(date +%s.%N)
    [[ $s1 -ne 0 ]] && fail "$protocol: desk1 taking stopped ($s1): $(tail -2 "$take1.out" | tr '\n' ' ')"
    [[ $s2 -ne 0 ]] && fail "$protocol: desk2 taking stopped ($s2): $(tail -2 "$take2.out" | tr '\n' ' ')"
    copy_out "$protocol-take"
    say "2 x $messages messages in $(printf '%.0f' "$(echo "$t1 - $t0" | bc)") s, busy boxes: $(lines_of "$take1.out" 'busy ') + $(lines_of "$take2.out" 'busy ')"
    check "$protocol take" messages "$run/out/$protocol-take" --expect $((2 * messages)) --taken "$take1.out" "$take2.out"
    result[$protocol, take]=$(python3 "$here/check_folder.py" messages "$run/out/$protocol-take" --taken "$take1.out" "$take2.out" | sed -n 's/^summary messages //p')
    ((${#failures[@]} > mark)) && result[$protocol, take]="FAIL ${result[$protocol, take]}"

    # Speed, on the folder that now holds the messages: one desk alone.
    speed=$(guest desk1 300 "$(desk_script "$protocol-take" "speed 20 Ann"); cat /proc/fs/cifs/Stats > /host/logs/$protocol-cifs-stats.txt 2>/dev/null; true")
    grep '^speed' <<< "$speed" | sed "s/^/    /"
    result[$protocol, speed]=$(grep '^speed ok' <<< "$speed" | sed 's/^speed ok //')
    grep '^speed' <<< "$speed" | sed "s/^speed /$protocol /" >> "$run/logs/speed.log"

    # Delete and a renumbering at one desk while the other reads and takes. The counter
    # stands 30 short of the last id, so the takes run out of ids and renumber.
    mark=${#failures[@]}
    new_folder "$protocol-del"
    guest desk1 300 "$(desk_script "$protocol-del" "take 60 pre")" > "$run/logs/$protocol-pre.out"
    guest server 10 "printf '\\341\\177' > /srv/office/$protocol-del/msgid.dat" > /dev/null
    start_job desk1 "$(desk_script "$protocol-del" "delete Ann 30" "take 20 r1")"
    del1=$JOB
    start_job desk2 "$(desk_script "$protocol-del" "read Ann 3" "take 20 r2" "read Bob 1")"
    del2=$JOB
    wait_job "$del1" 600
    s1=$?
    wait_job "$del2" 600
    s2=$?
    [[ $s1 -ne 0 ]] && fail "$protocol: desk1 deleting stopped ($s1): $(tail -2 "$del1.out" | tr '\n' ' ')"
    [[ $s2 -ne 0 ]] && fail "$protocol: desk2 reading stopped ($s2): $(tail -2 "$del2.out" | tr '\n' ' ')"
    copy_out "$protocol-del"
    say "deleted $(lines_of "$del1.out" deleted), read $(grep '^read' "$del2.out" | tr '\n' ' ')"
    check "$protocol delete" messages "$run/out/$protocol-del" --taken "$run/logs/$protocol-pre.out" "$del1.out" "$del2.out" --deleted "$del1.out"
    counter=$(od -An -td2 "$run/out/$protocol-del/msgid.dat" 2> /dev/null | tr -d ' ')
    renumbered=$( ((${counter:-32767} < 32737)) && echo "renumbered" || echo "NOT renumbered")
    result[$protocol, delete]="$(lines_of "$del1.out" deleted) deleted, $renumbered"
    ((${#failures[@]} > mark)) && result[$protocol, delete]="FAIL ${result[$protocol, delete]}"

    # Users and the phone book from both machines at once.
    new_folder "$protocol-users"
    start_job desk1 "$(desk_script "$protocol-users" "users 20 u1" "phone 20 pa")"
    u1=$JOB
    start_job desk2 "$(desk_script "$protocol-users" "users 20 u2" "phone 20 pb")"
    u2=$JOB
    wait_job "$u1" 600
    s1=$?
    wait_job "$u2" 600
    s2=$?
    [[ $s1 -ne 0 ]] && fail "$protocol: desk1 users stopped ($s1): $(tail -2 "$u1.out" | tr '\n' ' ')"
    [[ $s2 -ne 0 ]] && fail "$protocol: desk2 users stopped ($s2): $(tail -2 "$u2.out" | tr '\n' ' ')"
    copy_out "$protocol-users"
    users_ok=ok
    check "$protocol users" users "$run/out/$protocol-users" --log "$u1.out" "$u2.out" || users_ok=FAIL
    check "$protocol phone book" phone "$run/out/$protocol-users" --log "$u1.out" "$u2.out" || users_ok=FAIL
    result[$protocol, users]=$users_ok

    # A lock held past the wait: the other desk's command shows the busy box after the
    # real wait (5 s), and goes on once the lock is free.
    mark=${#failures[@]}
    new_folder "$protocol-busy"
    start_job desk2 "$(desk_script "$protocol-busy" "slowtake 80 b")"
    taker=$JOB
    wait_line "$taker" "took b-3" 120
    start_job desk1 "$(desk_script "$protocol-busy" "hold 12 -")"
    holder=$JOB
    wait_job "$holder" 120
    wait_job "$taker" 300 || fail "$protocol: the taker beside the held lock stopped: $(tail -2 "$taker.out" | tr '\n' ' ')"
    busy=$(grep '^busy [0-9]' "$taker.out" | awk '{print $2}' | tr '\n' ' ')
    waited=$(grep '^waited' "$taker.out" | awk '{print $2}' | sort -n | tail -1)
    if [[ -z $busy ]]; then
        fail "$protocol: no busy box while the lock was held 12 s (the longest OK took ${waited:-under 1000} ms)"
        result[$protocol, busy]="NO BOX, OK took ${waited:-<1000} ms"
    else
        result[$protocol, busy]="box after ${busy% } ms"
    fi
    copy_out "$protocol-busy"
    check "$protocol busy" messages "$run/out/$protocol-busy" --expect 80 --taken "$taker.out"
    say "busy boxes after: ${busy:-none} ms"
    ((${#failures[@]} > mark)) && [[ ${result[$protocol, busy]} != NO* ]] && result[$protocol, busy]="FAIL ${result[$protocol, busy]}"

    # A desk machine stopped hard while its command holds the lock. It stays down for up
    # to 40 s, then starts again, as a computer does after a power cut. How long until the
    # other desk's messages go in again.
    mark=${#failures[@]}
    new_folder "$protocol-cut"
    start_job desk2 "$(desk_script "$protocol-cut" "slowtake 200 k2")"
    taker=$JOB
    wait_line "$taker" "took k2-3" 120
    start_job desk1 "$(desk_script "$protocol-cut" "hold 600 -")"
    if ! wait_line "$JOB" holding 60; then
        fail "$protocol: desk1 could not take the lock to be stopped with: $(tail -2 "$JOB.out" | tr '\n' ' ')"
        result[$protocol, cut]="not run"
        wait_job "$taker" 400
        continue
    fi
    before=$(lines_of "$taker.out" took)
    t_cut=$(date +%s.%N)
    stop_guest desk1
    say "desk1 stopped hard while holding the lock"
    recovered=""
    restarted=""
    while :; do
        now=$(date +%s.%N)
        since=$(echo "$now - $t_cut" | bc)
        if (($(lines_of "$taker.out" took) > before)); then
            recovered=$(printf '%.1f' "$since")
            break
        fi
        if [[ -z $restarted ]] && (($(printf '%.0f' "$since") >= 40)); then
            restarted=$(printf '%.1f' "$since")
            say "still held after 40 s with desk1 down: starting desk1 again"
            boot desk1
        fi
        (($(printf '%.0f' "$since") > 160)) && break
        sleep 0.2
    done
    [[ -z $restarted ]] && boot desk1
    if [[ -n $recovered && -z $restarted ]]; then
        result[$protocol, cut]="free after $recovered s, desk down"
    elif [[ -n $recovered ]]; then
        result[$protocol, cut]="free $(printf '%.1f' "$(echo "$recovered - $restarted" | bc)") s after its restart"
    else
        result[$protocol, cut]="still held 120 s after restart"
        fail "$protocol: the lock of the stopped desk was not released within 120 s of its restart"
    fi
    say "after the power cut: ${result[$protocol, cut]}; busy boxes meanwhile: $(lines_of "$taker.out" 'busy ')"
    result[$protocol, busytext]=$(grep -h '^busytext' "$taker.out" | head -1 | sed 's/^busytext //')
    wait_ready desk1 240 || abort "desk1 did not boot again within 240 s (its console above)"
    if [[ -z $recovered ]]; then
        # Its taker waits for a lock that is not coming back: desk2 is stopped too, and
        # started again for the next protocol.
        stop_guest desk2
        boot desk2
        wait_ready desk2 240 || abort "desk2 did not boot again within 240 s (its console above)"
    else
        wait_job "$taker" 400 || fail "$protocol: the taker beside the stopped desk stopped: $(tail -2 "$taker.out" | tr '\n' ' ')"
    fi
    copy_out "$protocol-cut"
    # A taker stopped with its machine may have stored the message it had not yet told of.
    check "$protocol power cut" messages "$run/out/$protocol-cut" --taken "$taker.out" --in-flight $([[ -z $recovered ]] && echo 1 || echo 0)

    ((${#failures[@]} > mark)) && [[ ${result[$protocol, cut]} != still* ]] && result[$protocol, cut]="FAIL ${result[$protocol, cut]}"
    say "$protocol took $(($(date +%s) - t_protocol)) s"
done

# ---- the table ---------------------------------------------------------------------------------
echo
echo "Network lab: desks on two computers, $messages messages each; round trip to the server: ${rtt:-?}"
printf '| %-6s | %-18s | %-7s | %-68s | %-34s | %-5s | %-24s | %-30s |\n' protocol "mount warning" start-up \
    "two desks taking at once" "delete + renumbering" users "lock held past the wait" "desk machine stopped hard"
for protocol in $protocols; do
    printf '| %-6s | %-18s | %-7s | %-68s | %-34s | %-5s | %-24s | %-30s |\n' "$protocol" "${result[$protocol, warn]:-}" \
        "${result[$protocol, start]:-}" "${result[$protocol, take]:-}" "${result[$protocol, delete]:-}" \
        "${result[$protocol, users]:-}" "${result[$protocol, busy]:-}" "${result[$protocol, cut]:-}"
done
echo
echo "Speed at one desk alone, 20 of each: median and 90th percentile, round trips to the server per command by operation"
sed 's/^/  /' "$run/logs/speed.log"
echo "The busy box the waiting desk showed while the stopped desk held the folder:"
for protocol in $protocols; do
    echo "  $protocol: ${result[$protocol, busytext]:-(none shown)}"
done
echo "The lab took $(($(date +%s) - started_at)) s."
if ((${#failures[@]} > 0)); then
    echo "${#failures[@]} invariant(s) broken:"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
echo "every invariant held"
exit 0
