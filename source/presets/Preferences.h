#pragma once

#include <juce_core/juce_core.h>

namespace tnmx
{

/** The user's preferences across instances, in a small XML file beside the
    presets (UserFolders::preferencesFile). Read when a processor starts; a
    missing or damaged file gives the defaults. Message thread. */
struct Preferences
{
    /** "Presets keep Mix": choosing a preset leaves "dryWet" where it is. */
    bool presetsKeepMix = false;

    /** The editor's zoom in percent last chosen: the zoom of a new instance. */
    int editorZoomPercent = 100;

    /** The preferences in `file`, or the defaults. */
    static Preferences read (const juce::File& file);

    /** Writes the preferences to `file` through a temporary file moved into
        place; false when the folder cannot be written. */
    bool write (const juce::File& file) const;
};

} // namespace tnmx
