#!/usr/bin/env bash
# Builds Telvara with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then lists every test that did not run, with its reason.
#
#   bash scripts/test.sh [CTEST OPTIONS...]   e.g. -R '^network\.lab$' runs the network lab alone
#
# TELVARA_TEST_LABS=0 leaves out the labs (tests labelled "lab": the network lab, which
# needs root and takes 12 to 23 minutes); they are listed at the end as not run.
set -euo pipefail
started=$(date +%s)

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

# The tests' temporary files live in one folder of this run, which other users may pass
# through (the two users' tests run as made-up users), removed at the end unless a test failed.
scratch="$(mktemp -d /tmp/telvara-suite-XXXXXX)"
chmod 755 "$scratch"
mkdir -m 700 "$scratch/runtime"
export TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch/runtime"
before="$(ls -d /tmp/telvara-* /dev/shm/telvara-* 2>/dev/null | sort || true)"

cd "$repo/build-test"
left_out=()
selection=()
if [ "${TELVARA_TEST_LABS:-1}" = 0 ]; then
    mapfile -t left_out < <(ctest -N -L '^lab$' "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
    selection=(-LE '^lab$')
fi
echo "telvara: running the tests"
status=0
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-junit "$scratch/report.xml" \
    "${selection[@]}" "$@" || status=$?

echo
if [ -f "$scratch/report.xml" ]; then
    python3 "$repo/scripts/test-summary.py" "$scratch/report.xml" "left out by TELVARA_TEST_LABS=0" "${left_out[@]}"
fi
after="$(ls -d /tmp/telvara-* /dev/shm/telvara-* 2>/dev/null | sort || true)"
leftovers="$(comm -13 <(echo "$before") <(echo "$after") | grep -vx "$scratch" || true)"
if [ -n "$leftovers" ]; then
    echo "telvara: new since the run began (on a shared machine, maybe another run's):" $leftovers
fi
if [ "$status" -eq 0 ]; then
    rm -rf "$scratch"
else
    echo "telvara: the tests' temporary files are kept in $scratch"
fi
echo "telvara: the tests took $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s in all"
exit "$status"
