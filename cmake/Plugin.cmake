# The plug-in. juce_add_plugin makes the shared-code static library
# "TavrinMorvex" that holds JUCE and our processor and editor; the formats,
# the tests, the benchmarks and the tools all link that one library, so JUCE
# is compiled once.

set(TNMX_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND TNMX_FORMATS AU)
endif()

set(TNMX_LV2_URI "https://plugins.tavrin.audio/morvex")

juce_add_plugin(TavrinMorvex
    PRODUCT_NAME "Tavrin Morvex"
    COMPANY_NAME "Tavrin Plugins"
    COMPANY_WEBSITE "https://plugins.tavrin.audio"
    BUNDLE_ID "audio.tavrin.morvex"
    PLUGIN_MANUFACTURER_CODE Tvrn
    PLUGIN_CODE Tmvx
    FORMATS ${TNMX_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Delay Spatial
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${TNMX_LV2_URI}")

file(GLOB TNMX_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/ui/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/presets/*.cpp")

target_sources(TavrinMorvex PRIVATE ${TNMX_PLUGIN_SOURCES})
tnmx_own_sources(${TNMX_PLUGIN_SOURCES})

target_include_directories(TavrinMorvex PUBLIC "${CMAKE_SOURCE_DIR}/source")

target_compile_definitions(TavrinMorvex
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        # Debian's JUCE ignores LV2URI and falls back to the bare product
        # name, which hosts cannot open as a URI.
        JucePlugin_LV2URI="${TNMX_LV2_URI}")

target_link_libraries(TavrinMorvex
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_gui_basics
    PUBLIC
        tnmx_engine
        tnmx_fonts
        juce::juce_recommended_config_flags)

# Link-time optimisation re-optimises all of JUCE at every link, once per
# plug-in module; with a module per format and build that multiplies the build
# several times over. The DSP engine is its own library compiled without it
# either way, so the audio path does not depend on it.
option(TNMX_LTO "Link-time optimisation of the shared code and every module linking it" OFF)
if(TNMX_LTO)
    target_link_libraries(TavrinMorvex PUBLIC juce::juce_recommended_lto_flags)
endif()

# tnmx_use_shared_code(<target>): links a test, benchmark or tool against the
# shared-code library. That library links the JUCE modules privately, so their
# include directories and definitions are taken from it here; JUCE itself is
# not compiled again.
function(tnmx_use_shared_code target)
    target_link_libraries(${target} PRIVATE TavrinMorvex tnmx_engine)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:TavrinMorvex,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:TavrinMorvex,COMPILE_DEFINITIONS>)
endfunction()

option(TNMX_LOG_ASSERTIONS "Route JUCE assertions to the logger, where the test runner fails on them" OFF)
if(TNMX_LOG_ASSERTIONS)
    target_compile_definitions(TavrinMorvex PUBLIC JUCE_LOG_ASSERTIONS=1)
endif()

# The test build also compiles JUCE's VST3 and LV2 hosting, so that the tests
# can load the built plug-ins the way a host does. Release builds ship without it.
option(TNMX_HOST_TESTS "Compile plug-in hosting into the shared code for the format tests" OFF)
if(TNMX_HOST_TESTS)
    target_compile_definitions(TavrinMorvex PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
endif()
