#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>

namespace tnmx::test
{

/** A logger for the stand-alone checks (sanitizer and race builds): counts
    the JUCE assertions routed to it and prints each to standard error. */
class AssertionCounter : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("JUCE Assertion failure"))
        {
            ++failures;
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
        }
    }

    std::atomic<int> failures { 0 };
};

} // namespace tnmx::test
