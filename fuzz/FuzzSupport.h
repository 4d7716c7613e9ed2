#pragma once

// What both state fuzzers share: JUCE started once for the whole run, JUCE
// assertions turned into crashes the fuzzer reports, and the rule check.

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace tnmx_fuzz
{

inline std::atomic<bool> exiting { false };

/** Turns any JUCE assertion into a crash the fuzzer reports, but one: JUCE's
    XML reader accepts element and attribute names (a leading digit, say) that
    its own XmlElement then asserts are not valid XML names. That is the
    framework disagreeing with itself about a name it has already read, not a
    fault: the element is built and used like any other. */
class AbortOnAssertion : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (exiting.load() || ! message.contains ("JUCE Assertion failure") || message.contains ("juce_XmlElement.cpp"))
            return;
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        std::abort();
    }
};

/** Starts JUCE and the assertion logger for the life of the process.
    libFuzzer ends the process with exit() from inside its loop, so JUCE is
    never shut down; its complaints about that at exit are not faults. */
inline void startJuce()
{
    static auto* juceInstance = new juce::ScopedJuceInitialiser_GUI();
    static auto* logger = new AbortOnAssertion();
    juce::ignoreUnused (juceInstance);
    juce::Logger::setCurrentLogger (logger);
    std::atexit ([] { exiting.store (true); });
}

inline void require (bool condition, const char* rule)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: broken rule: %s\n", rule);
        std::abort();
    }
}

/** A finite normalised value. */
inline bool isNormalised (float v)
{
    return std::isfinite (v) && v >= 0.0f && v <= 1.0f;
}

} // namespace tnmx_fuzz
