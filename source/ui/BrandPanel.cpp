/*
 * Paints a column of branding at fixed pixel offsets: the headings hang from the top edge, the
 * icon and the last line stand on the bottom edge, and the rule and the turned text keep to the
 * right. Compact mode changes only sizes and offsets read while painting, so switching it needs no
 * more than a repaint.
 */
#include "BrandPanel.h"

#include "Fonts.h"

namespace tnui
{

BrandPanel::BrandPanel (Product productToShow)
    : product (std::move (productToShow))
{
}

void BrandPanel::setCompact (bool shouldBeCompact)
{
    if (compact != shouldBeCompact)
    {
        compact = shouldBeCompact;
        repaint();
    }
}

void BrandPanel::paint (juce::Graphics& g)
{
    const auto& fonts = Fonts::get();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto text = product.textColour;
    const auto left = juce::Justification::centredLeft;

    g.fillAll (product.accentColour);

    g.setColour (text.withAlpha ((juce::uint8) 0xD9));
    g.fillRect (w - 30.0f, 20.0f, 1.4f, h - 40.0f);

    // The maker line runs down the right edge, a quarter turn clockwise.
    {
        // Confines the rotation to this block; without it everything drawn afterwards would be
        // turned too.
        juce::Graphics::ScopedSaveState saved (g);
        // Text x becomes y downwards and text y becomes x leftwards: the origin lands at (w - 9,
        // 22), and the 13 pixel high box covers w - 22 to w - 9, clear of the rule at w - 30.
        g.addTransform (juce::AffineTransform (0.0f, -1.0f, w - 9.0f, 1.0f, 0.0f, 22.0f));
        g.setColour (text);
        g.setFont (fonts.sans (10.5f, false, 0.28f));
        g.drawText ("TAVRIN PLUGINS", juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 13.0f), left, false);
    }

    g.setColour (text);
    g.setFont (fonts.grotesk (compact ? 25.0f : 29.0f, true, 0.06f));
    g.drawText ("TAVRIN", juce::Rectangle<float> (22.0f, compact ? 20.0f : 26.0f, w - 52.0f, 34.0f), left, false);

    g.setFont (fonts.sans (10.5f, false, 0.26f));
    g.drawText ("SPATIAL AUDIO TOOLS", juce::Rectangle<float> (22.0f, compact ? 52.0f : 62.0f, w - 62.0f, 12.0f), left, false);

    g.fillRect (22.0f, compact ? 74.0f : 86.0f, w - 62.0f, 1.5f);

    const float size = compact ? 27.0f : 34.0f;
    const float top = compact ? 92.0f : 112.0f;
    float lines = 1.0f;
    g.setFont (fonts.sans (size, true, 0.0f));
    g.drawText (product.nameLine1, juce::Rectangle<float> (22.0f, top, w - 42.0f, 1.2f * size), left, false);
    if (product.nameLine2.isNotEmpty())
    {
        // Lines advance by 1.12 times the size: at size 34 the second starts at 112 + 38.08 =
        // 150.08, and the subtitle moves from 160.08 to 198.16.
        g.drawText (product.nameLine2, juce::Rectangle<float> (22.0f, top + 1.12f * size, w - 42.0f, 1.2f * size), left, false);
        lines = 2.0f;
    }

    g.setFont (fonts.sans (10.5f, false, 0.12f));
    g.drawText (product.subtitle.toUpperCase(),
                juce::Rectangle<float> (22.0f, top + 1.12f * size * lines + 10.0f, w - 52.0f, 14.0f), left, false);

    // The icon is optional and placed from the bottom, so in a low panel it would run into the
    // text placed from the top.
    if (product.icon != nullptr && getHeight() >= kMinHeightForIcon)
        product.icon (g, { 22.0f, h - 150.0f, 80.0f, 80.0f }, text);

    // Set again because the icon draws into the same context and may have left another colour.
    g.setColour (text);
    g.setFont (fonts.sans (10.5f, false, 0.16f));
    g.drawText (juce::String::fromUTF8 ("TALLINN \xc2\xb7 SINCE 2026"),
                juce::Rectangle<float> (22.0f, h - 35.0f, w - 52.0f, 15.0f), left, false);
}

} // namespace tnui
