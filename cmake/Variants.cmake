# The plug-in factory every build links, and the fixed-layout builds.
#
# Hosts that never negotiate a bus layout (Ardour, and every LV2 host, whose
# ports are fixed by the plug-in's description) run a plug-in on its default
# bus. Beside the main "Tavrin Morvex" (stereo by default, any layout on
# request) we build one VST3 and one LV2 per surround layout, each with its own
# name, plug-in code (so its own VST3 class id) and LV2 URI, and that layout as
# its one bus. They are the same processor with the same parameters and
# state format. Each links the one shared-code library: a variant compiles only
# the format's client file and the factory, never JUCE or our code again.

set(TNMX_ENTRY_SOURCE "${CMAKE_SOURCE_DIR}/source/entry/PluginEntry.cpp")
tnmx_own_sources(${TNMX_ENTRY_SOURCE})

foreach(kind IN LISTS TNMX_FORMATS)
    target_sources(TavrinMorvex_${kind} PRIVATE ${TNMX_ENTRY_SOURCE})
endforeach()

# The Standalone's application is the framework's but for its settings file,
# which it checks before anything reads it (source/entry/StandaloneApp.cpp).
set(TNMX_STANDALONE_APP_SOURCE "${CMAKE_SOURCE_DIR}/source/entry/StandaloneApp.cpp")
tnmx_own_sources(${TNMX_STANDALONE_APP_SOURCE})
target_sources(TavrinMorvex_Standalone PRIVATE ${TNMX_STANDALONE_APP_SOURCE})
target_compile_definitions(TavrinMorvex_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

set(TNMX_VARIANT_TARGETS)

# tnmx_add_variant(<id> <layout name> <plug-in code> <AudioChannelSet factory>)
function(tnmx_add_variant id layout code bus)
    set(TNMX_NAME "Tavrin Morvex ${layout}")
    set(TNMX_URI "${TNMX_LV2_URI}-${id}")
    string(HEX "${code}" TNMX_CODE_HEX)
    set(artefacts "$<GENEX_EVAL:$<TARGET_PROPERTY:TavrinMorvex,LIBRARY_OUTPUT_DIRECTORY>>")

    foreach(kind VST3 LV2)
        set(TNMX_KIND ${kind})
        set(target TavrinMorvex${id}_${kind})
        set(wrapper "${CMAKE_BINARY_DIR}/variants/${target}.cpp")
        configure_file("${CMAKE_SOURCE_DIR}/cmake/PluginWrapper.cpp.in" "${wrapper}" @ONLY)

        add_library(${target} MODULE "${wrapper}" ${TNMX_ENTRY_SOURCE})
        target_link_libraries(${target} PRIVATE TavrinMorvex)
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TavrinMorvex,INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE
            $<TARGET_PROPERTY:juce_audio_plugin_client_${kind},INTERFACE_COMPILE_DEFINITIONS>
            TNMX_PLUGIN_NAME="${TNMX_NAME}"
            TNMX_FIXED_BUS=${bus})
        target_compile_features(${target} PRIVATE cxx_std_17)
        set_target_properties(${target} PROPERTIES
            PREFIX ""
            OUTPUT_NAME "${TNMX_NAME}"
            POSITION_INDEPENDENT_CODE TRUE
            VISIBILITY_INLINES_HIDDEN TRUE
            C_VISIBILITY_PRESET hidden
            CXX_VISIBILITY_PRESET hidden)
        if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD")
            target_link_options(${target} PRIVATE "-Wl,--no-undefined")
        endif()

        if(kind STREQUAL "VST3")
            set_target_properties(${target} PROPERTIES
                SUFFIX .so
                LIBRARY_OUTPUT_DIRECTORY "${artefacts}/VST3/${TNMX_NAME}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
        else()
            set_target_properties(${target} PROPERTIES
                LIBRARY_OUTPUT_DIRECTORY "${artefacts}/LV2/${TNMX_NAME}.lv2")
            # The format's helper writes the bundle's description from the built module.
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND juce_lv2_helper "$<TARGET_FILE:${target}>"
                COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:${target}>/dsp.ttl"
                        -P "${CMAKE_SOURCE_DIR}/cmake/TidyLv2Description.cmake"
                VERBATIM)
        endif()

        add_dependencies(TavrinMorvex_All ${target})
        list(APPEND TNMX_VARIANT_TARGETS ${target})
    endforeach()
    set(TNMX_VARIANT_TARGETS ${TNMX_VARIANT_TARGETS} PARENT_SCOPE)
endfunction()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD")
    tnmx_add_variant(51 "5.1" Tm51 create5point1)
    tnmx_add_variant(71 "7.1" Tm71 create7point1)
    tnmx_add_variant(712 "7.1.2" Tm72 create7point1point2)
    tnmx_add_variant(714 "7.1.4" Tm74 create7point1point4)
endif()

# The main LV2's description gets the same tidying as the variants'.
add_custom_command(TARGET TavrinMorvex_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:TavrinMorvex_LV2>/dsp.ttl"
            -P "${CMAKE_SOURCE_DIR}/cmake/TidyLv2Description.cmake"
    VERBATIM)
