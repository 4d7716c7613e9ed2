#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

class TavrinMorvexProcessor;

namespace tnmx
{

/** The Standalone's memory of the headphone preview's switch, so that a user
    who listens on headphones hears the preview again at the next start. It
    is a value of the Standalone's own settings file, beside its audio device
    set-up (it belongs to how the user listens, like the device), written the
    moment the switch changes: the plug-in state the window saves only when
    it closes is lost to a crash or a kill. Whatever changes the switch (the
    editor's toggle, a loaded state file, a reset to the default state) is
    remembered. Only the Standalone's application makes one: a plug-in in a
    host follows the session's saved state alone. Message thread. */
class StandaloneHeadphones : private juce::Timer
{
public:
    /** The key of the switch in the settings file. */
    static constexpr const char* kKey = "headphonePreview";

    /** Gives the processor `processorNow` returns (null while there is none)
        the switch `settings` hold, when they hold one: the framework has
        restored the saved plug-in state before, and the remembered switch
        wins over it. Then follows the switch, every 200 ms. */
    StandaloneHeadphones (juce::PropertiesFile& settings, std::function<TavrinMorvexProcessor*()> processorNow);
    ~StandaloneHeadphones() override;

    /** Writes the processor's switch into the settings when it differs from
        the one they hold, saving the file at once; false when it could not be
        saved. What the timer runs. */
    bool rememberSwitch();

private:
    void timerCallback() override;

    juce::PropertiesFile& settings;
    std::function<TavrinMorvexProcessor*()> processorNow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneHeadphones)
};

} // namespace tnmx
