#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnmx::test
{

/** Sets a parameter to a plain value as a host would (normalised, notifying). */
inline void setPlain (TavrinMorvexProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Puts the processor on the given buses; returns false if it refuses them. */
inline bool setBuses (TavrinMorvexProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return processor.setBusesLayout (layout);
}

/** Prepares the processor as a host does. */
inline void prepare (TavrinMorvexProcessor& processor, double rate, int block)
{
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

} // namespace tnmx::test
