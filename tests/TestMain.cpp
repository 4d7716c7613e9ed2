// Test runner: one JUCE message manager for the whole run (the parameter tree
// and the processor start timers), a per-user folder of its own, and a logger
// that fails the running test on any JUCE assertion, so assertions are never
// just noise in the output.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/UserData.h"

namespace
{
    class AssertionLogger : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            if (message.contains ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
            else
                std::cerr << message << std::endl;
        }
    };
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // No test reads or writes the user's presets or preferences.
    const tnmx::test::ScopedUserData userData;
    AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const int result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
