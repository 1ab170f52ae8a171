#!/usr/bin/env bash
# Runs a test program on a display of its own under a real window manager: an Xvfb
# server and openbox on it, both ended afterwards. The program's status is the script's.
# Usage: under_window_manager.sh PROGRAM [ARGS...]
set -u
scratch=$(mktemp -d)
xvfb=
wm=
cleanup()
{
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
done
if [ ! -s "$scratch/display" ]; then
    echo "under_window_manager: Xvfb did not start: $(cat "$scratch/xvfb.log")" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"
unset WAYLAND_DISPLAY

openbox --sm-disable 2>"$scratch/openbox.log" &
wm=$!
# openbox is managing the screen once the root window names a supporting window manager.
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "under_window_manager: openbox did not start: $(cat "$scratch/openbox.log")" >&2
    exit 1
fi

# libxkbcommon-x11 hands strndup a key name that is not NUL-terminated but within its
# length, which AddressSanitizer's strict string checks take for an overflow.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
QT_QPA_PLATFORM=xcb "$@"
