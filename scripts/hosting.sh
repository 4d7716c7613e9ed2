#!/usr/bin/env bash
# The tests that host the built plug-ins, under AddressSanitizer (with
# UndefinedBehaviorSanitizer) and under ThreadSanitizer: every target of each
# build, JUCE and the ten plug-in bundles included, is instrumented, so that a
# use after free or a data race between the host's threads, the plug-ins'
# message threads and their timers is reported wherever it happens. Each
# sanitizer builds into a folder of its own (build-asan/, build-tsan-hosting/);
# the first build takes a while. By hand, not in CI:
#
#   scripts/hosting.sh [REPEATS]     default 3; each run hosts the instances
#                                    the hosted tests create, a few hundred
set -euo pipefail
cd "$(dirname "$0")/.."

repeats="${1:-3}"
jobs=$(nproc)

scripts/install-deps.sh

# lld links the instrumented bundles in seconds where the default linker takes minutes.
common=(-G Ninja -DTNMX_BUILD_TESTS=ON -DTNMX_HOST_TESTS=ON -DTNMX_BUILD_BENCHMARKS=OFF -DTNMX_LOG_ASSERTIONS=ON
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
filter='Lifetime.*:HostedLifetimes.*:HostedSurround.*:HostedVst3.*:Builds/HostedBuild.*:Formats/HostedPlugin.*'

CC=clang CXX=clang++ cmake -S . -B build-asan "${common[@]}" -DTNMX_ADDRESS_SANITIZER=ON
cmake --build build-asan --target morvex-tests --parallel "$jobs"
CC=clang CXX=clang++ cmake -S . -B build-tsan-hosting "${common[@]}" -DTNMX_THREAD_SANITIZER=ON
# The LV2 build loads each instrumented bundle to write its description:
# without address space randomisation, as every ThreadSanitizer program here.
setarch "$(uname -m)" -R cmake --build build-tsan-hosting --target morvex-tests --parallel "$jobs"

# Headless, as in ctest; the address space is not randomised for clang 14's
# ThreadSanitizer (see scripts/races.sh).
export DISPLAY=:headless
for i in $(seq "$repeats"); do
    echo "== AddressSanitizer, run $i of $repeats"
    ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
        build-asan/tests/morvex-tests --gtest_filter="$filter"
    echo "== ThreadSanitizer, run $i of $repeats"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
        setarch "$(uname -m)" -R build-tsan-hosting/tests/morvex-tests --gtest_filter="$filter"
done
