#!/usr/bin/env bash
# Builds everything in Release and runs the whole test suite through CTest.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"

# The host tests open real windows later on; give them a display of their own.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j"$jobs"
fi

exec ctest --test-dir "$build" --output-on-failure -j"$jobs"
