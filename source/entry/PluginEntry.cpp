// The factory every plug-in build links: the main "Tavrin Morvex" and each
// fixed-layout build, which differ only in their name and default bus.

#include "PluginProcessor.h"

#ifndef TNMX_PLUGIN_NAME
 #define TNMX_PLUGIN_NAME "Tavrin Morvex"
#endif
#ifndef TNMX_DEFAULT_BUS
 #define TNMX_DEFAULT_BUS stereo
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrinMorvexProcessor (TNMX_PLUGIN_NAME, juce::AudioChannelSet::TNMX_DEFAULT_BUS());
}
