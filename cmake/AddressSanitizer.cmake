# With TNMX_ADDRESS_SANITIZER every target of this build, JUCE's shared code and
# the plug-in bundles included, is compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that a use after free or an overflow shows
# where it happens, also when the tests host the built plug-ins in their own
# process. Configure it in its own folder (scripts/hosting.sh uses build-asan/).
option(TNMX_ADDRESS_SANITIZER "Build with AddressSanitizer and UndefinedBehaviorSanitizer (instruments the whole build)" OFF)
if(NOT TNMX_ADDRESS_SANITIZER)
    return()
endif()

if(TNMX_BUILD_FUZZERS OR TNMX_THREAD_SANITIZER)
    message(FATAL_ERROR "TNMX_ADDRESS_SANITIZER cannot share a build folder with the fuzzers or ThreadSanitizer")
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TNMX_ADDRESS_SANITIZER needs clang: configure a separate folder with CC=clang CXX=clang++")
endif()

# The plug-ins are shared objects linked with --no-undefined: they and the
# programs that load them share one copy of the sanitizer's runtime library.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir OUTPUT_VARIABLE TNMX_CLANG_RESOURCES OUTPUT_STRIP_TRAILING_WHITESPACE)
# The framework's bundled LV2 libraries (serd, sord, lilv) call C callbacks
# through pointers of another function type, which the "function" check would
# report on every load: it is left out.
add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined -shared-libasan "-Wl,-rpath,${TNMX_CLANG_RESOURCES}/lib/linux")
