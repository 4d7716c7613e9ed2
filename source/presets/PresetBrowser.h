#pragma once

#include "engine/FactoryPresets.h"
#include "presets/UserPresetFolder.h"

#include <vector>

class TavrinMorvexProcessor;

namespace tnmx
{

/** The presets in menu order, for the editor's menu and its "<" and ">"
    buttons: the ten factory presets (positions 0..9), then the user presets
    that can be loaded, by name (positions 10 and on). Message thread. */
class PresetBrowser
{
public:
    /** Reads nothing yet: the folder is read when the menu or a step needs it. */
    explicit PresetBrowser (TavrinMorvexProcessor& processor);

    /** Reads the preset folder (again). */
    void refresh();

    /** Every file of the preset folder as last read, unreadable ones included. */
    const std::vector<UserPresetEntry>& getUserPresets() const noexcept { return userPresets; }

    /** How many positions the menu order has. */
    int size() const noexcept { return kNumFactoryPresets + (int) loadable.size(); }

    /** The position of the preset in force: the user preset loaded or saved
        last, else the factory preset "preset" names, else (after edits) the
        program applied last. */
    int currentPosition() const;

    /** Chooses the preset at `position` as the menu does. */
    juce::Result choose (int position);

    /** Chooses the preset `delta` positions away from the one in force, the
        folder read again first; the order wraps around. */
    juce::Result step (int delta);

private:
    TavrinMorvexProcessor& processor;
    std::vector<UserPresetEntry> userPresets;
    std::vector<size_t> loadable; ///< indexes into userPresets, in order
};

} // namespace tnmx
