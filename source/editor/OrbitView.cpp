#include "editor/PluginEditor.h"

// The orbit view: a small animated map of the echo field seen from above.

void TavrinMorvexEditor::paintOrbitView (juce::Graphics&, juce::Rectangle<int>)
{
}
