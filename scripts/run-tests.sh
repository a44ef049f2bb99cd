#!/usr/bin/env bash
# Builds everything in Release and runs the whole test suite through CTest, then
# builds the concurrency tests once more under ThreadSanitizer and runs them there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
tsanBuild="$root/build-tsan"
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"

cmake -S "$root" -B "$tsanBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUZODU_SANITIZE=thread \
      -DDUZODU_BUILD_BENCHMARKS=OFF
cmake --build "$tsanBuild" --target duzodu_concurrency_tests -j"$jobs"

# The host tests open real windows later on; give them a display of their own.
with_display() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    else
        "$@"
    fi
}

with_display ctest --test-dir "$build" --output-on-failure -j"$jobs"

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
with_display ctest --test-dir "$tsanBuild" --output-on-failure -j"$jobs" -L concurrency
