#!/usr/bin/env bash
# The soak at full length: one hour of audio per mode (CHANNELS, TAPS,
# PARTICLES) through the processor on a 7.1.4 bus, every feedback at 95 %,
# noise bursts and silence in turn, offline as fast as it runs. Builds the
# test runner in Release into build-soak/ and runs only the soak; the last
# minute's median block cost must stay within 1.5x of the first minute's.
#
#   scripts/soak.sh [SECONDS]      audio per mode, default 3600
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-3600}"
jobs=$(nproc)

scripts/install-deps.sh

cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTNMX_BUILD_TESTS=ON -DTNMX_HOST_TESTS=OFF -DTNMX_BUILD_BENCHMARKS=OFF -DTNMX_LOG_ASSERTIONS=ON
cmake --build build-soak --target morvex-tests --parallel "$jobs"

TNMX_SOAK_SECONDS="$seconds" TNMX_SOAK_COST_BOUND=1.5 DISPLAY=:headless \
    build-soak/tests/morvex-tests --gtest_filter='EveryMode/Soak.*'
