#pragma once

// A host's value as it reaches a parameter: set the way the VST3 wrapper sets
// it (the value, then the listeners), from the host's audio thread as its
// automation arrives inside process(), or from the message thread as an edit
// controller's change arrives.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace tnmx::test
{

enum class HostThread
{
    audio,
    message
};

/** Sets normalised `value` on `parameter` from `thread` (the calling thread
    is the message thread). Returns the JUCE assertions raised meanwhile,
    which do not fail the test: the framework's own range code asserts on a
    value that is no number as the parameter takes it in. A caller that
    cares compares the count with that of the same change with nothing of
    the plug-in's listening. */
inline int hostSends (juce::AudioProcessorParameter& parameter, float value, HostThread thread)
{
    struct Counter : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            if (message.contains ("JUCE Assertion failure"))
                ++failures;
        }
        std::atomic<int> failures { 0 };
    } counter;

    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&counter);

    const auto send = [&]
    {
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    };
    if (thread == HostThread::audio)
        std::thread (send).join();
    else
        send();

    juce::Logger::setCurrentLogger (previous);
    return counter.failures.load();
}

} // namespace tnmx::test
