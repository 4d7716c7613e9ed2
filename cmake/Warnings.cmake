# Warning flags for the project's own sources only. JUCE's module sources are
# compiled inside the shared-code target too, so the flags go on our source
# files, never on the whole target.
set(TNMX_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(TNMX_WERROR)
    list(APPEND TNMX_WARNING_FLAGS -Werror)
endif()

# tnmx_own_sources(<source>...) puts the warning flags on the given files.
function(tnmx_own_sources)
    if(MSVC)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS /W4)
    else()
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${TNMX_WARNING_FLAGS})
    endif()
endfunction()

# tnmx_warnings(<target>) for targets that hold only our own code.
function(tnmx_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        target_compile_options(${target} PRIVATE ${TNMX_WARNING_FLAGS})
    endif()
endfunction()
