#pragma once

#include <juce_core/juce_core.h>

namespace tnmx
{

/** Where the plug-in keeps what belongs to the user rather than to a session:
    the user presets and the preferences. Any thread. */
struct UserFolders
{
    /** The per-user folder of the plug-in: "Tavrin Plugins"/"Tavrin Morvex"
        in the user's application data folder (on Linux ~/.config, on macOS
        ~/Library/Application Support). The
        environment variable TNMX_TEST_USER_DATA, set by the test suites only,
        names another folder to stand for the application data folder, so that
        no test ever touches the user's own. */
    static juce::File pluginFolder();

    /** The user presets: "Presets" in pluginFolder(); on macOS the system's
        preset folder, ~/Library/Audio/Presets/Tavrin Plugins/Tavrin Morvex. */
    static juce::File presetFolder();

    /** The small preferences file beside the presets: "Preferences.xml" in
        pluginFolder(). */
    static juce::File preferencesFile();

    static constexpr const char* kTestOverrideVariable = "TNMX_TEST_USER_DATA";
};

} // namespace tnmx
