/*
 * Opens a window of 980 by 508 and paints its whole area in kPaperColour.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"

TavrinMorvexEditor::TavrinMorvexEditor (TavrinMorvexProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (980, 508);
}

void TavrinMorvexEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (kPaperColour));
}
