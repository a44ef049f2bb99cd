#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, replays every input kept under tests/fuzz, then fuzzes
# each target for a bounded time, starting from the bytes the plug-in itself writes.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Inputs that fail are kept in tests/fuzz/<target>/found, where the test suite replays
# them; the corpus the run grew is minimised into tests/fuzz/<target>/corpus. CI does
# not run this script.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
kept="$root/tests/fuzz"
seconds=${1:-60}
[ $# -gt 0 ] && shift

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=(state preset xml model)
fi

# Debian's clang, and the runtimes of its sanitizers and of libFuzzer.
missing=()
for package in clang libclang-rt-14-dev; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    asRoot=()
    [ "$(id -u)" -eq 0 ] || asRoot=(sudo)
    "${asRoot[@]}" apt-get update
    "${asRoot[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DDUZODU_SANITIZE=address,undefined -DDUZODU_FUZZ=ON -DDUZODU_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"${JOBS:-8}" --target duzodu_fuzz_seeds "${targets[@]/#/duzodu_fuzz_}"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$kept/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

work=$(mktemp -d /tmp/duzodu-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/tests/fuzz/duzodu_fuzz_seeds" "$work/seeds"

# No input of a few kilobytes may make any reader take more than this.
limits="-rss_limit_mb=2048"

status=0

for target in "${targets[@]}"; do
    fuzzer="$build/tests/fuzz/duzodu_fuzz_$target"
    mkdir -p "$kept/$target/corpus" "$kept/$target/found" "$work/corpus/$target" "$work/artifacts/$target" "$work/merged/$target"

    echo "== $target: replaying the kept inputs"
    mapfile -t inputs < <(find "$kept/$target/corpus" "$kept/$target/found" -type f | sort)

    if [ ${#inputs[@]} -gt 0 ] && ! "$fuzzer" $limits "${inputs[@]}" >"$work/replay-$target.log" 2>&1; then
        echo "   a kept input fails under the sanitizers:"
        tail -n 40 "$work/replay-$target.log"
        status=1
    fi

    echo "== $target: fuzzing for $seconds s"
    "$fuzzer" $limits -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -timeout=10 \
              -max_total_time="$seconds" -artifact_prefix="$work/artifacts/$target/" \
              "$work/corpus/$target" "$kept/$target/corpus" "$work/seeds/$target" >"$work/fuzz-$target.log" 2>&1 || true
    grep -E "^#[0-9]+: cov" "$work/fuzz-$target.log" | tail -n 1 || true

    for artifact in "$work/artifacts/$target"/*; do
        [ -e "$artifact" ] || continue
        name=$(basename "$artifact")

        cp "$artifact" "$kept/$target/found/"
        echo "   found: tests/fuzz/$target/found/$name"
        status=1
    done

    # The fewest inputs that still reach every edge reached.
    echo "== $target: minimising the corpus"
    if ! "$fuzzer" $limits -set_cover_merge=1 -use_counters=0 "$work/merged/$target" "$kept/$target/corpus" \
                   "$work/corpus/$target" "$work/seeds/$target" >"$work/merge-$target.log" 2>&1 \
            || [ -z "$(ls -A "$work/merged/$target")" ]; then
        echo "   minimising failed; the kept corpus stays as it was"
        tail -n 20 "$work/merge-$target.log"
        status=1
        continue
    fi

    find "$kept/$target/corpus" -type f -delete
    cp "$work/merged/$target"/* "$kept/$target/corpus/"
    echo "   $(find "$kept/$target/corpus" -type f | wc -l) inputs kept"
done

exit $status
