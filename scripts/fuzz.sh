#!/usr/bin/env bash
# Builds the state fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer; the whole build instrumented) into build-fuzz/,
# opens and closes the editor 100 times with audio running in that build,
# runs every seed of fuzz/corpus/state once, then fuzzes for a bounded time.
#
#   scripts/fuzz.sh [SECONDS]      default 60; TNMX_FUZZ_SECONDS works too
#
# New inputs found by the run go to build-fuzz/corpus/ (not committed); a crash
# is written to build-fuzz/crash-* and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${TNMX_FUZZ_SECONDS:-60}}"
jobs=$(nproc)

scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTNMX_BUILD_FUZZERS=ON -DTNMX_BUILD_TESTS=OFF -DTNMX_BUILD_BENCHMARKS=OFF -DTNMX_LOG_ASSERTIONS=ON
cmake --build build-fuzz --target morvex-state-fuzzer morvex-editor-cycles --parallel "$jobs"

# The same instrumented build opens and closes the editor while audio runs
# (headless: no X server is reached, whatever DISPLAY says).
echo "== editor open and close cycles"
DISPLAY=:headless build-fuzz/bin/morvex-editor-cycles 100

fuzzer=build-fuzz/bin/morvex-state-fuzzer
options=(-max_len=65536 -dict=fuzz/state.dict -timeout=20 -rss_limit_mb=4096 -artifact_prefix=build-fuzz/)

echo "== seed corpus"
"$fuzzer" "${options[@]}" -runs=0 fuzz/corpus/state

echo "== fuzzing for ${seconds} s"
mkdir -p build-fuzz/corpus
"$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 build-fuzz/corpus fuzz/corpus/state
