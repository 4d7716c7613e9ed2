#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tnui
{

/** What the brand panel shows of a product: its colours, name, subtitle and
    icon. A plain value. */
struct Product
{
    /** Draws the icon into a rectangle in a colour; may be empty. */
    using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

    juce::Colour accentColour;
    juce::Colour textColour;
    juce::String nameLine1;
    juce::String nameLine2;  ///< drawn only when not empty
    juce::String subtitle;
    IconPainter icon;
};

/** The delay's descriptor: plum panel, cream text, "Morvex", its subtitle and
    the echo icon. Any thread. */
Product delayProduct();

/** The echo icon: a baseline with a rising row of three echoes above it,
    drawn into `area` in `colour`. Message thread. */
void drawEchoIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

} // namespace tnui
