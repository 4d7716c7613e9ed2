/*
 * Paints a rotary knob in layers from back to front: shadow, ridged skirt, domed cap, value arc
 * and pointer. Every size is a multiple of one scale factor, and the cap, arc and enabled pointer
 * take their tones from the colour passed in, while shadow and skirt have fixed ones. Later layers
 * cover the edges of earlier ones, so the drawing order is part of the result. Nothing is kept
 * between calls; the caller supplies position and angles each time.
 */
#include "KnurledSage.h"

#include "Colours.h"

namespace tnui::knobs
{

namespace
{
    using Point = juce::Point<float>;

    juce::Rectangle<float> disc (Point centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
    }

    // The framework's rotary convention: clockwise from twelve o'clock.
    Point pointAt (Point centre, float angle, float radius)
    {
        // Screen y grows downwards, so the cosine is subtracted: angle 0 lies above the centre and
        // a quarter turn to its right.
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    void strokeArc (juce::Graphics& g, Point centre, float radius, float from, float to,
                    const juce::PathStrokeType& stroke)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, stroke);
    }
} // namespace

void knurledSage (juce::Graphics& g, juce::Rectangle<float> area, float position,
                  float startAngle, float endAngle, juce::Colour colour, bool enabled)
{
    const auto centre = area.getCentre();
    // The scale is 1 from a shorter side of 55 pixels upwards, 0.8 at 44 and 0.4 at 22. Below that
    // it stays at 0.4, so a very small area no longer contains the drawing.
    const float e = juce::jlimit (0.4f, 1.0f, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f / 27.5f);
    const float skirtRadius = 17.9f * e;
    const float capRadius = 13.9f * e;
    const float arcRadius = 21.0f * e;
    // The position is expected in 0..1 and is not clamped here; a value outside it would carry arc
    // and pointer past the end angles.
    const float valueAngle = startAngle + position * (endAngle - startAngle);

    // An amount of 0 gives the plain colour and 1 gives white, so larger amounts are the lit
    // tones.
    const auto shade = [colour] (float amount) { return colour.interpolatedWith (juce::Colours::white, amount); };
    const auto a935 = shade (0.935f);

    // Shadow: six faint discs stacked below the knob, largest first.
    g.setColour (juce::Colour (0x0417140Fu));
    for (const float k : { 1.32f, 1.1f, 0.88f, 0.66f, 0.44f, 0.22f })
        g.fillEllipse (disc ({ centre.x, centre.y + 1.7f * e }, skirtRadius + k * e));

    // Skirt, lit from the top left.
    {
        juce::ColourGradient gradient (juce::Colour (0xFFE5E2DAu),
                                       centre.x - 0.72f * skirtRadius, centre.y - 0.72f * skirtRadius,
                                       juce::Colour (0xFFB5B1A7u),
                                       centre.x + 0.85f * skirtRadius, centre.y + 0.85f * skirtRadius, false);
        gradient.addColour (0.55, juce::Colour (0xFFCCC8BEu));
        g.setGradientFill (gradient);
        g.fillEllipse (disc (centre, skirtRadius));
    }

    // Knurl: alternating light and dark ridges between cap and skirt edge.
    for (int i = 0; i < 56; ++i)
    {
        // The count must stay even for light and dark to keep alternating where the ring closes,
        // between ridge 55 and ridge 0.
        const float theta = juce::MathConstants<float>::twoPi * (float) i / 56.0f;
        const Point direction { std::cos (theta), std::sin (theta) };
        g.setColour (juce::Colour ((i % 2) != 0 ? 0x2EEDEAE1u : 0x24B0ACA2u));
        // The ridges start slightly inside the cap's radius, so the cap painted later hides their
        // inner ends.
        g.drawLine ({ centre + direction * (0.98f * capRadius), centre + direction * (0.99f * skirtRadius) }, 0.9f * e);
    }

    g.setColour (juce::Colour (0x66F7F4EBu));
    // In degrees this is about 186 to 341, the left side facing the light; the darker arc below
    // runs from 6 to 174, on the right.
    strokeArc (g, centre, 0.955f * skirtRadius, 3.25f, 5.95f,
               juce::PathStrokeType (1.0f * e, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0x1F8E897Eu));
    g.drawEllipse (disc (centre, 1.05f * capRadius), 1.3f * e);

    g.setColour (juce::Colour (0x1F9A958Au));
    strokeArc (g, centre, 1.08f * capRadius, 0.1f, 3.04f,
               juce::PathStrokeType (1.6f * e, juce::PathStrokeType::curved));

    // Cap: a dome lit from the top left, then a small sheen on its bright side.
    const Point light { centre.x - 0.4f * capRadius, centre.y - 0.48f * capRadius };
    {
        // The gradient's radius is 1.62 * sqrt(2) = 2.29 cap radii. The cap's far rim is 1 + 0.625
        // = 1.625 radii from the light, at 0.71 of the gradient, so the rim's darkest tone lies
        // between the 0.66 and 0.9 stops.
        juce::ColourGradient gradient (a935, light, shade (0.405f), light + Point (1.62f * capRadius, 1.62f * capRadius), true);
        gradient.addColour (0.34, shade (0.758f));
        gradient.addColour (0.66, shade (0.665f));
        gradient.addColour (0.9, shade (0.49f));
        g.setGradientFill (gradient);
        g.fillEllipse (disc (centre, capRadius));
    }
    {
        // Both ends use the same colour and only the alpha falls to 0, so the sheen fades out
        // without a visible edge even though the whole cap is filled.
        juce::ColourGradient gradient (a935.withAlpha ((juce::uint8) 0x2E), light,
                                       a935.withAlpha ((juce::uint8) 0), light + Point (0.46f * capRadius, 0.46f * capRadius), true);
        g.setGradientFill (gradient);
        g.fillEllipse (disc (centre, capRadius));
    }

    g.setColour (a935.withAlpha ((juce::uint8) 0x42));
    strokeArc (g, centre, 0.92f * capRadius, 3.25f, 5.95f,
               juce::PathStrokeType (1.0f * e, juce::PathStrokeType::curved));

    g.setColour (shade (0.405f).withAlpha ((juce::uint8) 0x59));
    g.drawEllipse (disc (centre, capRadius), 0.8f * e);

    // At the lowest value there is nothing to show, and a zero-length arc
    // would still paint its round caps.
    if (valueAngle > startAngle + 0.001f)
    {
        g.setColour (shade (enabled ? 0.24f : 0.55f));
        // The arc's inner edge is at 21 - 1.35 = 19.65 units, outside the skirt's 17.9, so the two
        // never touch.
        strokeArc (g, centre, arcRadius, startAngle, valueAngle,
                   juce::PathStrokeType (2.7f * e, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (enabled ? colour.interpolatedWith (Colours::ink, 0.42f) : juce::Colour (0xFF8F8A7Eu));
    // The pointer ends at 11.4 units, inside the cap's 13.9, and shares valueAngle with the arc,
    // so both show the same position.
    g.drawLine ({ pointAt (centre, valueAngle, 2.2f * e), pointAt (centre, valueAngle, 11.4f * e) }, 2.6f * e);

    g.setColour (juce::Colour (0x549F9A8Du));
    g.drawEllipse (disc (centre, skirtRadius), 0.7f * e);
}

} // namespace tnui::knobs
