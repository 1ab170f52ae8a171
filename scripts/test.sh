#!/usr/bin/env bash
# Builds Telvara with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-packages.sh"

# The fuzz targets run in the suite where clang can link a program with libFuzzer.
fuzz=OFF
probe="$(mktemp -d)"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if command -v clang++ >/dev/null && clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
    fuzz=ON
else
    echo "telvara: the fuzz targets are left out: clang++ cannot link with -fsanitize=fuzzer here"
fi
rm -rf "$probe"

echo "telvara: building the tests into $repo/build-test"
cmake -S "$repo" -B "$repo/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVARA_SANITIZE=ON -DTELVARA_TESTS=ON \
    -DTELVARA_FUZZ_TESTS="$fuzz"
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
# Whatever the outcome, the reasons that skipped tests gave (the network lab, the power cuts) are shown.
trap 'grep -h "^SKIP: " Testing/Temporary/LastTest.log 2>/dev/null | sort -u | sed "s/^/telvara: skipped: /"' EXIT
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
