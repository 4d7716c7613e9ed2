# Finds JUCE. By default the installed package (Debian's juce-modules-source
# and juce-tools, 7.0.5). -DJUCE_DIR=<path> picks another one: either a JUCE
# source checkout (for example JUCE 8), which is then built with the project,
# or the folder of an installed JUCEConfig.cmake, as find_package reads it.
if(JUCE_DIR AND EXISTS "${JUCE_DIR}/CMakeLists.txt")
    add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    # Debian's config file matches its exact version only, so ask for none.
    find_package(JUCE CONFIG REQUIRED)
endif()

if(DEFINED JUCE_VERSION AND JUCE_VERSION VERSION_LESS 7.0)
    message(FATAL_ERROR "JUCE 7 or later is required (found ${JUCE_VERSION})")
endif()
message(STATUS "JUCE ${JUCE_VERSION}")
