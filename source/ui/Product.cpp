/*
 * Builds the delay's brand descriptor and draws the icon it carries: delayProduct() stores
 * drawEchoIcon() as the painter.
 */
#include "Product.h"

#include "Colours.h"

namespace tnui
{

void drawEchoIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const float x = area.getX();
    const float w = area.getWidth();
    const float baseline = area.getY() + 0.45f * area.getHeight();

    g.setColour (colour);
    g.drawLine (x, baseline, x + w, baseline, 2.0f);

    // Dot centres sit 6, 12 and 18 pixels above the line and at fractions of the width: 47, 69 and
    // 91 in a 100-pixel area. Subtracting the 3-pixel radius gives each ellipse's corner.
    const float rise[] = { 6.0f, 12.0f, 18.0f };
    const float along[] = { 0.47f, 0.69f, 0.91f };
    for (int i = 0; i < 3; ++i)
        g.fillEllipse (x + along[i] * w - 3.0f, baseline - rise[i] - 3.0f, 6.0f, 6.0f);
}

Product delayProduct()
{
    Product product;
    product.accentColour = Colours::delay;
    product.textColour = Colours::cream;
    product.nameLine1 = "Morvex";
    product.subtitle = juce::String::fromUTF8 ("Multichannel \xc2\xb7 7.1.4");
    product.icon = drawEchoIcon;
    return product;
}

} // namespace tnui
