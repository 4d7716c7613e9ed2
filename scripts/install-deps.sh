#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (clang and its
# sanitizer runtimes: libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# for scripts/fuzz.sh, ThreadSanitizer for scripts/races.sh, all in
# libclang-rt-14-dev; the sanitizer builds use GCC's libstdc++, no libc++;
# lld links the sanitized plug-ins of scripts/hosting.sh; Xvfb, xdotool,
# imagemagick and python3 drive the Standalone and read its screenshots and
# saved state), skipping those already present. Run as root or with sudo rights.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    juce-modules-source juce-tools
    libgtest-dev libbenchmark-dev
    lilv-utils xvfb xauth xdotool imagemagick python3
    clang libclang-rt-dev lld
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
