#!/usr/bin/env bash
# Installs the Debian packages that building and testing Duzodu need. Safe to run again.
set -euo pipefail

packages=(
    juce-modules-source libeigen3-dev nlohmann-json3-dev
    cmake ninja-build pkg-config g++
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    apt_get=(apt-get)
else
    apt_get=(sudo apt-get)
fi

export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
