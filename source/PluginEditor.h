#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavrinMorvexProcessor;

/** The plug-in window. For now a plain window in the editor's paper colour. */
class TavrinMorvexEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavrinMorvexEditor (TavrinMorvexProcessor& processor);
    ~TavrinMorvexEditor() override = default;

    //==============================================================================
    void paint (juce::Graphics&) override;

    /** The window's own background fill. */
    static constexpr juce::uint32 kPaperColour = 0xFFE6E4DF;

private:
    // The editor's pages read the processor's display state and A/B slots through it.
    [[maybe_unused]] TavrinMorvexProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinMorvexEditor)
};
