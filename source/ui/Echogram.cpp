#include "ui/Echogram.h"

#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>

namespace tnui
{

namespace
{
constexpr int kMargin = 16;
constexpr int kTitleHeight = 22;
constexpr int kLabelWidth = 56;
constexpr int kAxisHeight = 30;
constexpr int kBarGap = 12;
constexpr int kBarHeight = 12;
constexpr int kBarWidth = 240;
constexpr int kBarLabelHeight = 16;
} // namespace

//==============================================================================
EchogramLayout EchogramLayout::of (juce::Rectangle<int> bounds, int numRows)
{
    EchogramLayout l;
    l.bounds = bounds;
    l.numRows = std::max (0, numRows);

    auto area = bounds.reduced (kMargin);
    l.title = area.removeFromTop (kTitleHeight);
    area.removeFromTop (8);
    auto band = area.removeFromTop (l.numRows * kRowHeight);
    l.labels = band.removeFromLeft (kLabelWidth);
    band.removeFromLeft (8);
    l.plot = band.withTrimmedRight (8);
    l.axis = { l.plot.getX(), l.plot.getBottom(), l.plot.getWidth(), kAxisHeight };
    l.colourBar = { l.plot.getRight() - std::min (kBarWidth, l.plot.getWidth()), l.axis.getBottom() + kBarGap,
                    std::min (kBarWidth, l.plot.getWidth()), kBarHeight };
    return l;
}

int EchogramLayout::naturalHeight (int numRows)
{
    return 2 * kMargin + kTitleHeight + 8 + std::max (0, numRows) * kRowHeight + kAxisHeight + kBarGap + kBarHeight
           + kBarLabelHeight;
}

juce::Rectangle<int> EchogramLayout::row (int r) const
{
    return { plot.getX(), plot.getY() + r * kRowHeight, plot.getWidth(), kRowHeight };
}

juce::Rectangle<int> EchogramLayout::rowLabel (int r) const
{
    return { labels.getX(), labels.getY() + r * kRowHeight, labels.getWidth(), kRowHeight };
}

float EchogramLayout::xOf (double timeMs, double lengthMs) const
{
    const double span = lengthMs > 0.0 ? lengthMs : 1.0;
    return (float) plot.getX() + (float) (std::clamp (timeMs / span, 0.0, 1.0) * (plot.getWidth() - 1));
}

//==============================================================================
juce::Colour echoColour (double levelDb)
{
    const double t = std::isfinite (levelDb) ? std::clamp ((levelDb - tnmx::kEchoFloorDb) / -tnmx::kEchoFloorDb, 0.0, 1.0)
                                             : (levelDb > 0.0 ? 1.0 : 0.0);
    // Two straight runs: paper to the accent over the lower half, the accent
    // to ink over the upper; both fall in lightness all the way.
    return t < 0.5 ? Colours::paper.interpolatedWith (Colours::delay, (float) (2.0 * t))
                   : Colours::delay.interpolatedWith (Colours::ink, (float) (2.0 * t - 1.0));
}

double echogramTickMs (double lengthMs)
{
    const double span = std::max (lengthMs, 1.0e-3);
    const double power = std::pow (10.0, std::floor (std::log10 (span / 10.0)));
    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (span / (m * power) <= 10.0)
            return m * power;
    return 10.0 * power;
}

namespace
{
juce::String msText (double ms)
{
    return std::abs (ms - std::round (ms)) < 1.0e-9 ? juce::String ((juce::int64) std::llround (ms))
                                                    : juce::String (ms, ms < 1.0 ? 2 : 1);
}
} // namespace

void paintEchogram (juce::Graphics& g, const EchogramLayout& l, const EchogramPicture& picture)
{
    const auto& fonts = Fonts::get();
    const double lengthMs = picture.lengthMs > 0.0 ? picture.lengthMs : 1.0;
    const double tickMs = echogramTickMs (lengthMs);

    g.setColour (Colours::paper);
    g.fillRect (l.bounds);

    g.setColour (Colours::ink);
    g.setFont (fonts.grotesk (15.0f, true));
    g.drawText (picture.title, l.title, juce::Justification::centredLeft, true);

    // Rows: hairlines between them, the loudspeakers' names to their left.
    g.setFont (fonts.grotesk (13.0f));
    for (int r = 0; r < l.numRows; ++r)
    {
        g.setColour (Colours::ink);
        g.drawText (picture.rowNames[r], l.rowLabel (r).withTrimmedRight (4), juce::Justification::centredRight, false);
        g.setColour (Colours::hair);
        g.fillRect (l.row (r).removeFromBottom (1));
    }
    g.setColour (Colours::hair);
    g.fillRect (l.plot.withHeight (1));

    // Ticks as faint lines through the rows.
    const int numTicks = (int) std::floor (lengthMs / tickMs + 1.0e-9);
    for (int k = 1; k <= numTicks; ++k)
    {
        const float x = l.xOf (k * tickMs, lengthMs);
        g.setColour (Colours::hair.withAlpha (0.7f));
        g.fillRect (juce::Rectangle<float> (std::floor (x), (float) l.plot.getY(), 1.0f, (float) l.plot.getHeight()));
    }

    // The dry click: the reference every echo is timed from.
    g.setColour (Colours::mute.withAlpha (0.45f));
    g.fillRect (juce::Rectangle<int> (l.plot.getX(), l.plot.getY(), 3, l.plot.getHeight()));

    // The echoes, quieter first so that a louder one close by stays on top.
    std::vector<const tnmx::Echo*> order;
    order.reserve (picture.echoes.size());
    for (const auto& e : picture.echoes)
        if (e.channel >= 0 && e.channel < l.numRows && e.timeMs <= lengthMs)
            order.push_back (&e);
    std::stable_sort (order.begin(), order.end(), [] (auto* a, auto* b) { return a->levelDb < b->levelDb; });
    for (const auto* e : order)
    {
        const auto rowArea = l.row (e->channel).reduced (0, 3);
        const float x = std::round (l.xOf (e->timeMs, lengthMs));
        g.setColour (echoColour (e->levelDb));
        g.fillRect (juce::Rectangle<float> (x - 1.0f, (float) rowArea.getY(), 3.0f, (float) rowArea.getHeight()));
    }

    // The time axis: a tick and its time in milliseconds at every step.
    g.setColour (Colours::ink);
    g.fillRect (l.axis.withHeight (1));
    g.setFont (fonts.grotesk (12.0f));
    for (int k = 0; k <= numTicks; ++k)
    {
        const float x = std::floor (l.xOf (k * tickMs, lengthMs));
        g.fillRect (juce::Rectangle<float> (x, (float) l.axis.getY(), 1.0f, 6.0f));
        const auto text = msText (k * tickMs) + (k == numTicks ? " ms" : "");
        const int w = 70;
        const auto box = juce::Rectangle<int> ((int) x - w / 2, l.axis.getY() + 8, w, 16);
        const auto just = k == 0 ? juce::Justification::centredLeft : juce::Justification::centred;
        g.drawText (text, k == 0 ? box.withX ((int) x) : box, just, false);
    }

    // The colour bar, from the floor to 0 dB, labelled at both ends and the middle.
    const auto bar = l.colourBar;
    for (int x = 0; x < bar.getWidth(); ++x)
    {
        g.setColour (echoColour (tnmx::kEchoFloorDb * (1.0 - (double) x / std::max (1, bar.getWidth() - 1))));
        g.fillRect (bar.getX() + x, bar.getY(), 1, bar.getHeight());
    }
    g.setColour (Colours::ink);
    g.drawRect (bar.expanded (1), 1);
    g.setFont (fonts.grotesk (12.0f));
    const auto labels = juce::Rectangle<int> (bar.getX(), bar.getBottom() + 2, bar.getWidth(), kBarLabelHeight - 2);
    g.drawText (juce::String ((int) tnmx::kEchoFloorDb) + " dB", labels, juce::Justification::centredLeft, false);
    g.drawText (juce::String ((int) tnmx::kEchoFloorDb / 2), labels, juce::Justification::centred, false);
    g.drawText ("0 dB", labels, juce::Justification::centredRight, false);
    g.setFont (fonts.sans (12.0f, true));
    g.drawText ("LEVEL", bar.withX (bar.getX() - 70).withWidth (62).expanded (0, 2), juce::Justification::centredRight, false);

    // The key to the reference column, at the left under the axis.
    g.setColour (Colours::mute.withAlpha (0.45f));
    g.fillRect (juce::Rectangle<int> (l.plot.getX(), bar.getY() - 1, 3, bar.getHeight() + 2));
    g.setColour (Colours::ink);
    g.drawText ("DRY CLICK AT 0", juce::Rectangle<int> (l.plot.getX() + 8, bar.getY() - 2, 140, bar.getHeight() + 4),
                juce::Justification::centredLeft, false);
}

juce::Image renderEchogram (const EchogramPicture& picture, int width)
{
    const int rows = picture.rowNames.size();
    juce::Image image (juce::Image::ARGB, std::max (width, 200), EchogramLayout::naturalHeight (rows), true);
    juce::Graphics g (image);
    paintEchogram (g, EchogramLayout::of (image.getBounds(), rows), picture);
    return image;
}

} // namespace tnui
