#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The message loop's single step (JUCE's own, not in its headers): timers,
// asynchronous updates and, on Linux, the X server's events.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tnmx::test
{

/** Runs the message loop for about `ms` milliseconds, as a host's would. */
inline void runMessageLoopFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

} // namespace tnmx::test
