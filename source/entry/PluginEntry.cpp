// The factory every plug-in build links: the main "Tavrin Morvex" and each
// fixed-layout build, which differ only in their name and bus layout.

#include "PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
   #ifdef TNMX_FIXED_BUS
    return new TavrinMorvexProcessor (TNMX_PLUGIN_NAME, juce::AudioChannelSet::TNMX_FIXED_BUS());
   #else
    return new TavrinMorvexProcessor();
   #endif
}
