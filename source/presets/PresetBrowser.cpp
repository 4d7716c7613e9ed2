/*
 * Maps one run of menu positions onto two sources: those below kNumFactoryPresets are the
 * processor's factory presets, the rest index `loadable`, which in turn indexes `userPresets`.
 * Only refresh() rebuilds the two lists, so positions hold until its next call.
 */
#include "presets/PresetBrowser.h"

#include "PluginProcessor.h"

namespace tnmx
{

PresetBrowser::PresetBrowser (TavrinMorvexProcessor& p) : processor (p)
{
}

void PresetBrowser::refresh()
{
    userPresets = processor.userPresetFolder().list();
    loadable.clear();
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].isReadable())
            loadable.push_back (i);
}

int PresetBrowser::currentPosition() const
{
    // A loaded preset whose file is gone or unreadable matches no entry here, and the factory
    // preset is reported instead.
    if (const auto loaded = processor.getLoadedPreset(); loaded.isSet())
        for (size_t k = 0; k < loadable.size(); ++k)
            if (userPresets[loadable[k]].name == loaded.getName())
                return kNumFactoryPresets + (int) k;

    const int preset = (int) processor.rawValue ("preset");
    return preset >= 0 && preset < kNumFactoryPresets ? preset : processor.getCurrentProgram();
}

juce::Result PresetBrowser::choose (int position)
{
    if (position >= 0 && position < kNumFactoryPresets)
    {
        processor.choosePresetFromEditor (position);
        return juce::Result::ok();
    }

    const auto k = (size_t) (position - kNumFactoryPresets);
    if (position < 0 || k >= loadable.size())
        return juce::Result::fail ("There is no such preset.");
    return processor.loadUserPreset (userPresets[loadable[k]].file);
}

juce::Result PresetBrowser::step (int delta)
{
    refresh();
    const int n = size();
    // The added n keeps a step back from going negative: with n = 12, position 0 and delta -1, -1
    // % 12 is -1, which becomes 11.
    const int next = ((currentPosition() + delta) % n + n) % n;
    return choose (next);
}

} // namespace tnmx
