#!/usr/bin/env bash
# Builds the race test with clang and ThreadSanitizer (the whole build
# instrumented, JUCE included) into build-tsan/ and runs it: one processor
# driven at once by an audio thread, a host thread (automation, state saves and
# restores) and the message thread (timer, A/B, presets, the editor opened and
# closed). Any data race, JUCE assertion or non-finite sample fails it.
#
#   scripts/races.sh [SECONDS]     default 30; TNMX_RACE_SECONDS works too
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${TNMX_RACE_SECONDS:-30}}"
jobs=$(nproc)

scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTNMX_THREAD_SANITIZER=ON -DTNMX_BUILD_TESTS=OFF -DTNMX_BUILD_BENCHMARKS=OFF -DTNMX_LOG_ASSERTIONS=ON
cmake --build build-tsan --target morvex-host-races --parallel "$jobs"

echo "== threads racing on one processor for ${seconds} s"
# Headless: the editor reaches no X server, whatever DISPLAY says. The address
# space layout is not randomised: clang 14's ThreadSanitizer cannot map its
# shadow memory beside the wider randomisation of some newer kernels.
DISPLAY=:headless TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    setarch "$(uname -m)" -R build-tsan/bin/morvex-host-races "$seconds"
