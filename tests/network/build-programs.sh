#!/bin/bash
# Builds the programs that run inside the guests, without sanitizers (the guests have no
# sanitizer runtime), into build-network/. One build at a time: the network lab and the
# power-cut test share the build folder and may start together.
#
#   build-programs.sh LOG TARGET...   exit 0 when built; otherwise the log's end is printed
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$repo/build-network
log=$1
shift
mkdir -p "$build"
exec 8> "$build/.build-lock"
flock 8
if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVARA_SANITIZE=OFF \
    -DTELVARA_TESTS=ON > "$log" 2>&1 &&
    cmake --build "$build" --target "$@" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >> "$log" 2>&1; }; then
    tail -20 "$log"
    exit 1
fi
