#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tnui
{

/** Draws a small label the way every caption of the editor looks: the text in
    upper case, in the text face at `height` pixels with wide letter spacing
    (0.14), in `colour`, inside `area`, never shortened with an ellipsis.
    Message thread. */
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, juce::Colour colour, float height);

} // namespace tnui
