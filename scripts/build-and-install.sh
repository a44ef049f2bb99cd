#!/usr/bin/env bash
# Installs the dependencies, builds the Release plug-in and installs Duzodu.vst3 into ~/.vst3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/install-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Duzodu_VST3 -j"$(nproc)"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Duzodu.vst3"
cp -R "$build/plugin/Duzodu_artefacts/Release/VST3/Duzodu.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Duzodu.vst3"
