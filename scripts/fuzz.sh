#!/usr/bin/env bash
# Builds the state fuzzers with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer; the whole build instrumented) into build-fuzz/,
# opens and closes the editor 1000 times with audio running in that build
# (the heap in use must stay flat),
# runs every seed of fuzz/corpus/ through both fuzzers once, then fuzzes with
# both at once for a bounded time:
#   morvex-state-fuzzer          the bytes through the whole processor (restore,
#                                timer, audio, save, restore again)
#   morvex-state-reader-fuzzer   the bytes through the state reader alone, on
#                                short inputs, thousands a second
#
#   scripts/fuzz.sh [SECONDS]      default 60; TNMX_FUZZ_SECONDS works too
#
# New inputs found by the run go to build-fuzz/corpus/state/ and
# build-fuzz/corpus/reader/ (not committed); a failure is written to
# build-fuzz/crash-* (state) or build-fuzz/reader-crash-* and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${TNMX_FUZZ_SECONDS:-60}}"
jobs=$(nproc)

scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTNMX_BUILD_FUZZERS=ON -DTNMX_BUILD_TESTS=OFF -DTNMX_BUILD_BENCHMARKS=OFF -DTNMX_LOG_ASSERTIONS=ON
cmake --build build-fuzz --target morvex-state-fuzzer morvex-state-reader-fuzzer morvex-editor-cycles --parallel "$jobs"

# The same instrumented build opens and closes the editor while audio runs
# (headless: no X server is reached, whatever DISPLAY says).
echo "== editor open and close cycles"
DISPLAY=:headless build-fuzz/bin/morvex-editor-cycles 1000

# -timeout: no input may take 3 s (one takes milliseconds; a reader quadratic
# in the number of attributes took 11 s on a 64 KB seed).
state=(build-fuzz/bin/morvex-state-fuzzer -max_len=65536 -dict=fuzz/state.dict -timeout=3 -rss_limit_mb=4096
       -artifact_prefix=build-fuzz/)
reader=(build-fuzz/bin/morvex-state-reader-fuzzer -dict=fuzz/state.dict -timeout=3 -rss_limit_mb=4096
        -artifact_prefix=build-fuzz/reader-)

echo "== seed corpus"
"${state[@]}" -runs=0 fuzz/corpus/state fuzz/corpus/reader
"${reader[@]}" -max_len=65536 -runs=0 fuzz/corpus/state fuzz/corpus/reader

echo "== fuzzing for ${seconds} s, both fuzzers at once"
mkdir -p build-fuzz/corpus/state build-fuzz/corpus/reader
"${state[@]}" -max_total_time="$seconds" -print_final_stats=1 build-fuzz/corpus/state fuzz/corpus/state \
    > build-fuzz/state-fuzzer.log 2>&1 &
state_pid=$!
"${reader[@]}" -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 build-fuzz/corpus/reader fuzz/corpus/reader \
    > build-fuzz/reader-fuzzer.log 2>&1 &
reader_pid=$!

status=0
wait "$state_pid" || status=1
wait "$reader_pid" || status=1
for log in build-fuzz/state-fuzzer.log build-fuzz/reader-fuzzer.log; do
    echo "-- ${log}"
    if [ "$status" -ne 0 ]; then tail -n 60 "$log"; else grep -E '^(stat::|#[0-9]+ +DONE)' "$log" || true; fi
done
exit "$status"
