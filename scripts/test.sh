#!/usr/bin/env bash
# Builds Telvara with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-packages.sh"

echo "telvara: building the tests into $repo/build-test"
cmake -S "$repo" -B "$repo/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVARA_SANITIZE=ON -DTELVARA_TESTS=ON
# cmake --build takes its number of jobs from CMAKE_BUILD_PARALLEL_LEVEL when that is set.
cmake --build "$repo/build-test"

# Stop at the first error; reports from inside Qt and the system libraries are listed
# and explained in the suppression file.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$repo/tests/sanitizers/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

echo "telvara: running the tests"
cd "$repo/build-test"
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
