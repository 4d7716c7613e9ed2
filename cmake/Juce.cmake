# Finds JUCE. By default the installed package (Debian's juce-modules-source
# and juce-tools, 7.0.5); -DJUCE_DIR=/path/to/JUCE builds a JUCE checkout
# instead (for example JUCE 8).
set(JUCE_DIR "" CACHE PATH "Optional JUCE source tree to build instead of the installed package")

if(JUCE_DIR)
    add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    # Debian's config file matches its exact version only, so ask for none.
    find_package(JUCE CONFIG REQUIRED)
endif()

if(DEFINED JUCE_VERSION AND JUCE_VERSION VERSION_LESS 7.0)
    message(FATAL_ERROR "JUCE 7 or later is required (found ${JUCE_VERSION})")
endif()
message(STATUS "JUCE ${JUCE_VERSION}")
