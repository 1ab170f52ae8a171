#!/usr/bin/env bash
# Builds Telvara's benchmark in Release and runs it: every step on files at their design
# limits beside its reference, as a table, then the desk's benchmark (a recount, another
# process's message to the count, an idle desk's CPU). Arguments go to the first
# (--repetitions N, --only TEXT); TELVARA_DESK_IDLE_SECONDS (default 20) is how long the
# idle desk is watched, and 0 leaves the desk's benchmark out. With --desks first, runs
# instead the benchmark of several desks taking messages on one folder, each a process
# of its own.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-packages.sh"

echo "telvara: building the benchmark into $repo/build-bench"
cmake -S "$repo" -B "$repo/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVARA_TESTS=OFF
cmake --build "$repo/build-bench" -j6 --target telvara telvara_bench telvara_desk_bench telvara_desks_bench

echo "telvara: running the benchmark (headless; the data lives in a temporary folder)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
if [[ "${1:-}" == "--desks" ]]; then
    exec "$repo/build-bench/telvara_desks_bench"
fi
"$repo/build-bench/telvara_bench" "$@"

idle="${TELVARA_DESK_IDLE_SECONDS:-20}"
if [ "$idle" != 0 ]; then
    echo "telvara: running the desk's benchmark"
    "$repo/build-bench/telvara_desk_bench" "$idle"
fi
