#!/usr/bin/env bash
# Runs one screen reader check, with Debian's Python and its AT-SPI module (atspi: every field's accessible text against the window;
# orca: Orca's speech over a session of each window) on a display, a session bus and an
# accessibility bus of its own, none of the desktop's. Exit 77 (skipped) with the reason
# where a program it needs is missing.
#
#   run.sh atspi|orca HOST
set -euo pipefail
check=$1
host=$2
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian: xvfb)"
command -v openbox >/dev/null || skip "openbox is not installed (Debian: openbox)"
command -v xprop >/dev/null || skip "xprop is not installed (Debian: x11-utils)"
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (Debian: dbus)"
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "the AT-SPI bus launcher is not installed (Debian: at-spi2-core)"
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || skip "pyatspi is not installed (Debian: python3-pyatspi)"
if [ "$check" = orca ]; then
    command -v orca >/dev/null || skip "Orca is not installed (Debian: orca)"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    [ -n "${TELVARA_SCREEN_READER_KEEP:-}" ] && cp -r "$work" "$TELVARA_SCREEN_READER_KEEP"
    rm -rf "$work"
}
trap cleanup EXIT

# A home of the run's own: Orca and the buses keep their settings and sockets there.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# A window manager gives each new window the keyboard, as a desktop does.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>"$work/bus.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/bus" ] && break
    sleep 0.1
done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)

# Qt's bridge to AT-SPI on the xcb platform, on whether or not a screen reader said so.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export NO_AT_BRIDGE=0 GTK_MODULES=
export TELVARA_SCREEN_READER_WORK="$work"
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
# Qt's bridge to AT-SPI keeps what it made for the bus until the process ends.
suppressions=
IFS=: read -ra options <<<"${LSAN_OPTIONS:-}"
for option in "${options[@]}"; do
    [[ $option == suppressions=* ]] && suppressions=${option#suppressions=}
done
{ if [ -n "$suppressions" ]; then cat "$suppressions"; fi; echo "leak:libQt6Gui.so"; } >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0"
timeout 240 /usr/bin/python3 "$here/$check.py" "$host"
