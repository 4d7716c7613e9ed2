/*
 * Keeps a snapshot of parameter values under a preset's name and later compares the live values
 * with it by index, so set() and isEdited() must be given the same parameters in the same order.
 */
#include "presets/LoadedPreset.h"

#include <cmath>

namespace tnmx
{

void LoadedPreset::set (const juce::String& presetName, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    name = presetName;
    values.clear();
    for (auto* p : parameters)
        values.push_back (p->getValue());
}

void LoadedPreset::clear()
{
    name = {};
    values.clear();
}

bool LoadedPreset::isOutsidePreset (const juce::String& parameterId, bool mixKept)
{
    return parameterId == "bypass" || parameterId == "preset" || (mixKept && parameterId == "dryWet");
}

bool LoadedPreset::isEdited (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool mixKept) const
{
    // With no name, or a list of another length, no comparison by index is possible, and the
    // setting counts as unedited.
    if (! isSet() || (size_t) parameters.size() != values.size())
        return false;

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        if (ranged != nullptr && isOutsidePreset (ranged->getParameterID(), mixKept))
            continue;
        // Both values are normalised to 0..1: a difference of 0.0000005 passes as rounding, one of
        // 0.00001 is an edit.
        if (std::abs (parameters[i]->getValue() - values[(size_t) i]) > 1.0e-6f)
            return true;
    }
    return false;
}

} // namespace tnmx
