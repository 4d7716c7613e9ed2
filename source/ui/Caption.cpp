/*
 * Sets the caption colour and font on the graphics context, where both remain after the
 * upper-cased text has been drawn.
 */
#include "Caption.h"

#include "Fonts.h"

namespace tnui
{

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, juce::Colour colour, float height)
{
    g.setColour (colour);
    g.setFont (Fonts::get().sans (height, false, 0.14f));
    g.drawText (text.toUpperCase(), area, justification, false);
}

} // namespace tnui
