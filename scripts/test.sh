#!/usr/bin/env bash
# Installs what is missing, builds the tests (Debug, JUCE assertions fail the
# test that raises them) into build-tests/ and runs them, then the sanitizer
# builds: the state fuzzers (build-fuzz/) and the race test (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Every processor reads the user's preferences, and an editor may list the
# user's presets: here they come from an empty folder of the run's own.
user_data=$(mktemp -d)
trap 'rm -rf "$user_data"' EXIT
export TNMX_TEST_USER_DATA="$user_data"

jobs=$(nproc)
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTNMX_WERROR=ON -DTNMX_LOG_ASSERTIONS=ON -DTNMX_HOST_TESTS=ON -DTNMX_BUILD_TESTS=ON -DTNMX_BUILD_BENCHMARKS=ON
cmake --build build-tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --no-tests=error --parallel "$jobs"

# The saved-state fuzzers: their seed corpora, then a bounded run (about a minute).
scripts/fuzz.sh "${TNMX_FUZZ_SECONDS:-60}"

# The threads of a host racing on one processor under ThreadSanitizer (half a minute).
scripts/races.sh "${TNMX_RACE_SECONDS:-30}"
