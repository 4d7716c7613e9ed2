#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tnmx
{

/** The user preset in force: its name and the values it set, so that the
    preset box can mark the setting edited since (" *"). Message thread. */
class LoadedPreset
{
public:
    /** Preset `name` now holds: the current values of `parameters` are its own. */
    void set (const juce::String& name, const juce::Array<juce::AudioProcessorParameter*>& parameters);
    void clear();
    /** The preset's file was renamed: same values, new name. */
    void rename (const juce::String& newName) { if (isSet()) name = newName; }

    const juce::String& getName() const noexcept { return name; }
    bool isSet() const noexcept { return name.isNotEmpty(); }

    /** Whether a parameter of the setting moved since: "bypass" and "preset"
        are no part of it, nor is "dryWet" when `mixKept`. */
    bool isEdited (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool mixKept) const;

    /** Parameters a preset leaves alone, whatever it holds: "bypass" (the A/B
        slots keep it out too) and "preset" (the menu's record of it), and
        "dryWet" when the mix is kept. */
    static bool isOutsidePreset (const juce::String& parameterId, bool mixKept);

private:
    juce::String name;
    std::vector<float> values;
};

} // namespace tnmx
