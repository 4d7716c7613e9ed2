#pragma once

#include <juce_core/juce_core.h>

/** A failure the user of morvex-render has to hear about: one line on standard
    error (standard output for exit code 0, the help), then that exit code. */
struct Failure
{
    juce::String message;
    int exitCode = 1;
};
