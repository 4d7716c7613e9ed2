/*
 * Composes every path from one base folder, so that redirecting the base moves presets and
 * preferences together. Nothing is created on disk here.
 */
#include "presets/UserFolders.h"

namespace tnmx
{

namespace
{
    juce::File applicationDataFolder()
    {
        const auto overridden = juce::SystemStats::getEnvironmentVariable (UserFolders::kTestOverrideVariable, {});
        // juce::File needs an absolute path, so an unset, empty or relative value falls through to
        // the system's folder.
        if (overridden.isNotEmpty() && juce::File::isAbsolutePath (overridden))
            return juce::File (overridden);
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }
} // namespace

juce::File UserFolders::pluginFolder()
{
   #if JUCE_MAC
    return applicationDataFolder().getChildFile ("Application Support").getChildFile ("Tavrin Plugins").getChildFile ("Tavrin Morvex");
   #else
    // With the override set to /tmp/t this gives /tmp/t/Tavrin Plugins/Tavrin Morvex, the same
    // layout as in the real folder.
    return applicationDataFolder().getChildFile ("Tavrin Plugins").getChildFile ("Tavrin Morvex");
   #endif
}

juce::File UserFolders::presetFolder()
{
   #if JUCE_MAC
    // userApplicationDataDirectory is ~/Library there; its Audio/Presets is
    // where hosts and users look for presets.
    return applicationDataFolder().getChildFile ("Audio").getChildFile ("Presets")
        .getChildFile ("Tavrin Plugins").getChildFile ("Tavrin Morvex");
   #else
    return pluginFolder().getChildFile ("Presets");
   #endif
}

juce::File UserFolders::preferencesFile()
{
    return pluginFolder().getChildFile ("Preferences.xml");
}

} // namespace tnmx
