# With TNMX_THREAD_SANITIZER every target of this build, JUCE's shared code
# included, is compiled with ThreadSanitizer, so that a data race between the
# audio, host and message threads is found wherever it happens, also inside
# the framework. Such a build is for the race test (races/, scripts/races.sh
# uses build-tsan/) and for the tests that host the built plug-ins
# (scripts/hosting.sh uses build-tsan-hosting/): configure it in a folder of its
# own with clang.
option(TNMX_THREAD_SANITIZER "Build the race test with ThreadSanitizer (clang only; instruments the whole build)" OFF)
if(NOT TNMX_THREAD_SANITIZER)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TNMX_THREAD_SANITIZER needs clang for C and C++: configure a separate folder with CC=clang CXX=clang++")
endif()
if(TNMX_BUILD_FUZZERS)
    message(FATAL_ERROR "TNMX_THREAD_SANITIZER and TNMX_BUILD_FUZZERS cannot share a build folder")
endif()

add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)

