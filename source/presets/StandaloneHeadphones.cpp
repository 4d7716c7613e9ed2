/*
 * Applies the stored switch to the processor once, then polls it and stores what differs. The
 * processor is asked for anew at each use, since there may be none at that moment.
 */
#include "presets/StandaloneHeadphones.h"

#include "PluginProcessor.h"

namespace tnmx
{

StandaloneHeadphones::StandaloneHeadphones (juce::PropertiesFile& settingsToUse,
                                            std::function<TavrinMorvexProcessor*()> processorToFollow)
    : settings (settingsToUse), processorNow (std::move (processorToFollow))
{
    if (auto* processor = processorNow())
        if (settings.containsKey (kKey))
            processor->setHeadphonePreview (settings.getBoolValue (kKey, false));

    startTimer (200);
}

StandaloneHeadphones::~StandaloneHeadphones()
{
    stopTimer();
}

bool StandaloneHeadphones::rememberSwitch()
{
    auto* processor = processorNow();
    if (processor == nullptr)
        return true;

    const bool on = processor->isHeadphonePreviewOn();
    // Returning here keeps five polls a second from writing the file while nothing changes; a
    // missing key counts as a change.
    if (settings.containsKey (kKey) && settings.getBoolValue (kKey, ! on) == on)
        return true;

    settings.setValue (kKey, on);
    return settings.saveIfNeeded();
}

void StandaloneHeadphones::timerCallback()
{
    rememberSwitch();
}

} // namespace tnmx
