# With TNMX_BUILD_FUZZERS every target of this build, JUCE's shared code
# included, is compiled with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage instrumentation, so that a fault anywhere under the
# fuzzed entry point is found, not only in our own files. Such a build is for
# fuzzing only: configure it in its own folder (scripts/fuzz.sh uses
# build-fuzz/) with clang.
if(NOT TNMX_BUILD_FUZZERS)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TNMX_BUILD_FUZZERS needs clang for C and C++: configure a separate folder with CC=clang CXX=clang++")
endif()

set(TNMX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(${TNMX_SANITIZE_FLAGS} -fsanitize=fuzzer-no-link)
add_link_options(${TNMX_SANITIZE_FLAGS})
