#!/usr/bin/env bash
# Builds Telvara and starts it on the data files of the current folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-packages.sh"

echo "telvara: building into $repo/build"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVARA_TESTS=OFF
cmake --build "$repo/build" --target telvara

echo "telvara: starting in $(pwd)"
exec "$repo/build/telvara"
