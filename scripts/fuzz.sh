#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs one of them.
#
#   scripts/fuzz.sh TARGET [SECONDS]   runs fuzz/TARGET_fuzz.cpp (default 300 s) from its seed
#                                      corpus fuzz/corpus/TARGET/ and what earlier runs found
#   scripts/fuzz.sh --build            only builds every target
#   scripts/fuzz.sh --list             names the targets
#
# The build is in build-fuzz/ (or $TELVARA_FUZZ_BUILD). New inputs that reach new code go to
# build-fuzz/corpus/TARGET/; an input that crashes is kept in build-fuzz/artifacts/TARGET/.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${TELVARA_FUZZ_BUILD:-$repo/build-fuzz}")"
ci=0

targets() {
    sed -n 's/^telvara_fuzz_target(\([a-z_0-9]*\).*/\1/p' "$repo/fuzz/CMakeLists.txt"
}

build_targets() {
    if ! command -v clang++ >/dev/null; then
        echo "telvara: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
        exit 1
    fi
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DTELVARA_FUZZ=ON -DTELVARA_TESTS=OFF >/dev/null
    cmake --build "$build" --target fuzz_all -j "${TELVARA_FUZZ_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
}

case "${1:-}" in
--build)
    build_targets
    exit 0
    ;;
--list)
    targets
    exit 0
    ;;
--ci)
    # From the suite: the build is the fixture's, made before.
    ci=1
    shift
    ;;
"" | -*)
    sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac

target="$1"
seconds="${2:-300}"
if ! targets | grep -qx "$target"; then
    echo "telvara: no fuzz target $target; the targets are:" $(targets) >&2
    exit 2
fi
if [ "$ci" -eq 0 ]; then
    build_targets
fi

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$repo/fuzz/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# The targets' private folders live in one folder of this run, removed however the run ends.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch_base=/dev/shm
fi
TELVARA_FUZZ_SCRATCH="$(mktemp -d "$scratch_base/telvara-fuzz-run-XXXXXX")"
export TELVARA_FUZZ_SCRATCH
trap 'rm -rf "$TELVARA_FUZZ_SCRATCH"' EXIT

echo "telvara: fuzzing $target for $seconds s (corpus $corpus and $repo/fuzz/corpus/$target)"
options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/")
if [ -f "$repo/fuzz/$target.dict" ]; then
    options+=(-dict="$repo/fuzz/$target.dict")
fi
status=0
"$build/${target}_fuzz" "${options[@]}" "$corpus" "$repo/fuzz/corpus/$target" || status=$?
if [ "$status" -ne 0 ]; then
    echo "telvara: $target failed (status $status); the input that did it is in $artifacts/:" >&2
    ls -l "$artifacts" >&2
    echo "telvara: once the fault is mended, copy that input into fuzz/corpus/$target/ so that every run tries it" >&2
fi
exit "$status"
