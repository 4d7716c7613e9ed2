/*
 * Works out where the parts of an echogram go, then paints them from those rectangles. A layout
 * comes from of() at full size or from fitted() for a small area, and paintEchogram takes
 * positions from it through row, rowLabel and xOf. Levels become colours in echoColour, which the
 * stems, the bands and the colour bar share, so the bar stays a true key to the plot.
 * renderEchogram joins the steps for a standalone image.
 */
#include "ui/Echogram.h"

#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>

namespace tnui
{

namespace
{
// Pixel sizes of the full-size layout; fitted() has a smaller set of its own.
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
    // Cuts the area from the top down, so the order of the removals is the order on the page. In
    // bounds 600 wide, the margins leave 568, and the labels and gaps take 72 of that, for a plot
    // of 496.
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
    // A plot narrower than the bar's usual width shrinks the bar, which keeps it from running out
    // to the left.
    l.colourBar = { l.plot.getRight() - std::min (kBarWidth, l.plot.getWidth()), l.axis.getBottom() + kBarGap,
                    std::min (kBarWidth, l.plot.getWidth()), kBarHeight };
    return l;
}

EchogramLayout EchogramLayout::fitted (juce::Rectangle<int> bounds, int numRows)
{
    EchogramLayout l;
    l.bounds = bounds;
    l.numRows = std::max (0, numRows);
    l.textScale = 0.75f;

    constexpr int margin = 6, titleHeight = 14, labelWidth = 34, axisHeight = 22, barGap = 6, barHeight = 8, barLabels = 13;
    auto area = bounds.reduced (margin);
    l.title = area.removeFromTop (titleHeight);
    area.removeFromTop (4);
    // What is left for the rows once everything below them has its place. In bounds 200 high, 121
    // pixels remain, so five rows get 24 each, while two rows stop at the 26 limit.
    const int room = area.getHeight() - axisHeight - barGap - barHeight - barLabels;
    l.rowHeight = std::clamp (l.numRows > 0 ? room / l.numRows : kRowHeight, 8, (int) kRowHeight);
    auto band = area.removeFromTop (l.numRows * l.rowHeight);
    l.labels = band.removeFromLeft (labelWidth);
    band.removeFromLeft (4);
    l.plot = band.withTrimmedRight (4);
    l.axis = { l.plot.getX(), l.plot.getBottom(), l.plot.getWidth(), axisHeight };
    const int barWidth = std::min (160, l.plot.getWidth());
    l.colourBar = { l.plot.getRight() - barWidth, l.axis.getBottom() + barGap, barWidth, barHeight };
    // A few rows leave room below: the picture ends with its colour bar.
    l.bounds.setBottom (std::min (bounds.getBottom(), l.colourBar.getBottom() + barLabels + margin));
    return l;
}

int EchogramLayout::rowAt (int y) const noexcept
{
    // The lower edge is exclusive, so a point on the border between two rows belongs to the lower
    // one, and one just under the last row gives -1.
    if (y < plot.getY() || y >= plot.getY() + numRows * rowHeight)
        return -1;
    return (y - plot.getY()) / rowHeight;
}

// Adds up the vertical steps of of(), including its bare gap of 8, so a change there must be made
// here too. The fixed parts come to 132 pixels; two rows make 184.
int EchogramLayout::naturalHeight (int numRows)
{
    return 2 * kMargin + kTitleHeight + 8 + std::max (0, numRows) * kRowHeight + kAxisHeight + kBarGap + kBarHeight
           + kBarLabelHeight;
}

juce::Rectangle<int> EchogramLayout::row (int r) const
{
    return { plot.getX(), plot.getY() + r * rowHeight, plot.getWidth(), rowHeight };
}

juce::Rectangle<int> EchogramLayout::rowLabel (int r) const
{
    return { labels.getX(), labels.getY() + r * rowHeight, labels.getWidth(), rowHeight };
}

// Times outside the span are clamped to the plot's edges, so callers must drop late echoes
// themselves. The width less one puts the end time on the last pixel column instead of just past
// it. A length of zero or less counts as 1 ms.
float EchogramLayout::xOf (double timeMs, double lengthMs) const
{
    const double span = lengthMs > 0.0 ? lengthMs : 1.0;
    return (float) plot.getX() + (float) (std::clamp (timeMs / span, 0.0, 1.0) * (plot.getWidth() - 1));
}

//==============================================================================
juce::Colour echoColour (double levelDb)
{
    // Maps the floor to 0 and 0 dB to 1, so -30 dB gives 0.5, the pure accent. Minus infinity and
    // a value that is no number take the background colour, plus infinity takes ink.
    const double t = std::isfinite (levelDb) ? std::clamp ((levelDb - tnmx::kEchoFloorDb) / -tnmx::kEchoFloorDb, 0.0, 1.0)
                                             : (levelDb > 0.0 ? 1.0 : 0.0);
    // Two straight runs: paper to the accent over the lower half, the accent
    // to ink over the upper; both fall in lightness all the way.
    return t < 0.5 ? Colours::paper.interpolatedWith (Colours::delay, (float) (2.0 * t))
                   : Colours::delay.interpolatedWith (Colours::ink, (float) (2.0 * t - 1.0));
}

// Takes the finest step that gives at most ten ticks. For 1000 ms the power is 100 and a step of
// 100 fits at once; for 350 ms the power is 10, steps of 10 and 20 give too many, and 50 gives
// seven.
double echogramTickMs (double lengthMs)
{
    const double span = std::max (lengthMs, 1.0e-3);
    const double power = std::pow (10.0, std::floor (std::log10 (span / 10.0)));
    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (span / (m * power) <= 10.0)
            return m * power;
    // Reached only if rounding in the logarithm makes the power come out too small.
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

// Paints from back to front: what comes later covers what came before, so the order of the blocks
// matters.
void paintEchogram (juce::Graphics& g, const EchogramLayout& l, const EchogramPicture& picture)
{
    const auto& fonts = Fonts::get();
    const float ts = l.textScale;
    // The same fallback as in xOf, so the filters, ticks and positions below agree on one length.
    const double lengthMs = picture.lengthMs > 0.0 ? picture.lengthMs : 1.0;
    const double tickMs = echogramTickMs (lengthMs);

    g.setColour (Colours::paper);
    g.fillRect (l.bounds);

    g.setColour (Colours::ink);
    g.setFont (fonts.grotesk (15.0f * ts, true));
    g.drawText (picture.title, l.title, juce::Justification::centredLeft, true);

    // Rows: hairlines between them, the loudspeakers' names to their left.
    g.setFont (fonts.grotesk (std::min (13.0f * ts, 0.8f * (float) l.rowHeight + 2.0f)));
    // A row without a name gets an empty label, since StringArray returns an empty string for an
    // index out of range.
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
    // Starts at 1 because the reference column marks zero.
    for (int k = 1; k <= numTicks; ++k)
    {
        const float x = l.xOf (k * tickMs, lengthMs);
        g.setColour (Colours::hair.withAlpha (0.7f));
        g.fillRect (juce::Rectangle<float> (std::floor (x), (float) l.plot.getY(), 1.0f, (float) l.plot.getHeight()));
    }

    // The dry click: the reference every echo is timed from.
    g.setColour (Colours::mute.withAlpha (0.45f));
    g.fillRect (juce::Rectangle<int> (l.plot.getX(), l.plot.getY(), 3, l.plot.getHeight()));

    // A cloud's passes: a band from the first echo to the last, in the
    // colour of the loudest; an estimated one only outlined and hatched.
    for (const auto& s : picture.spreads)
    {
        // A pass that starts after the plot's end is skipped; one that only ends after it is cut
        // at the right edge by xOf.
        if (s.channel < 0 || s.channel >= l.numRows || s.startMs > lengthMs)
            continue;
        const auto rowArea = l.row (s.channel).reduced (0, 3).toFloat();
        const float x0 = std::round (l.xOf (s.startMs, lengthMs)) - 1.0f;
        // At least three pixels wide: a pass whose first and last echo coincide at x 100 covers 99
        // to 102, just like a single stem.
        const float x1 = std::max (x0 + 3.0f, std::round (l.xOf (s.endMs, lengthMs)) + 2.0f);
        const auto band = juce::Rectangle<float> (x0, rowArea.getY(), x1 - x0, rowArea.getHeight());
        const auto colour = echoColour (s.loudestDb);
        if (s.estimated)
        {
            g.setColour (colour.withAlpha (0.6f));
            for (float x = band.getX() + 2.0f; x < band.getRight(); x += 4.0f)
                g.fillRect (juce::Rectangle<float> (x, band.getY(), 1.0f, band.getHeight()));
            g.drawRect (band, 1.0f);
        }
        else
        {
            // Translucent, so that a later pass over an earlier one shows both.
            g.setColour (colour.withAlpha (0.55f));
            g.fillRect (band);
            g.setColour (colour);
            g.drawRect (band, 1.0f);
        }
    }

    // The echoes, quieter first so that a louder one close by stays on top.
    std::vector<const tnmx::Echo*> order;
    // The pointers refer into the caller's picture, which avoids copying the echoes and holds for
    // the length of this call.
    order.reserve (picture.echoes.size());
    // Echoes past the end are left out here, because xOf would pile them up on the last column.
    for (const auto& e : picture.echoes)
        if (e.channel >= 0 && e.channel < l.numRows && e.timeMs <= lengthMs)
            order.push_back (&e);
    // Stable, so echoes of equal level keep their order in the picture.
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
    g.setFont (fonts.grotesk (12.0f * ts));
    for (int k = 0; k <= numTicks; ++k)
    {
        // Rounded down like the faint lines in the plot, so the two meet in the same column.
        const float x = std::floor (l.xOf (k * tickMs, lengthMs));
        g.fillRect (juce::Rectangle<float> (x, (float) l.axis.getY(), 1.0f, 6.0f * ts));
        const auto text = msText (k * tickMs) + (k == numTicks ? " ms" : "");
        const int w = 70;
        // The box is centred on its tick; the first label starts at the tick instead, so it does
        // not reach left of the plot.
        const auto box = juce::Rectangle<int> ((int) x - w / 2, l.axis.getY() + (int) (8 * ts), w, (int) (16 * ts));
        const auto just = k == 0 ? juce::Justification::centredLeft : juce::Justification::centred;
        g.drawText (text, k == 0 ? box.withX ((int) x) : box, just, false);
    }

    // The colour bar, from the floor to 0 dB, labelled at both ends and the middle.
    const auto bar = l.colourBar;
    for (int x = 0; x < bar.getWidth(); ++x)
    {
        // The first column has the floor's level and the last 0 dB. The inner limit avoids a
        // division by zero on a bar one pixel wide.
        g.setColour (echoColour (tnmx::kEchoFloorDb * (1.0 - (double) x / std::max (1, bar.getWidth() - 1))));
        g.fillRect (bar.getX() + x, bar.getY(), 1, bar.getHeight());
    }
    g.setColour (Colours::ink);
    g.drawRect (bar.expanded (1), 1);
    g.setFont (fonts.grotesk (12.0f * ts));
    const auto labels = juce::Rectangle<int> (bar.getX(), bar.getBottom() + 2, bar.getWidth(), (int) ((kBarLabelHeight - 2) * ts));
    g.drawText (juce::String ((int) tnmx::kEchoFloorDb) + " dB", labels, juce::Justification::centredLeft, false);
    g.drawText (juce::String ((int) tnmx::kEchoFloorDb / 2), labels, juce::Justification::centred, false);
    g.drawText ("0 dB", labels, juce::Justification::centredRight, false);
    g.setFont (fonts.sans (12.0f * ts, true));
    // The box ends 8 pixels left of the bar.
    g.drawText ("LEVEL", bar.withX (bar.getX() - 70).withWidth (62).expanded (0, 2), juce::Justification::centredRight, false);

    // The key to the reference column, at the left under the axis.
    g.setColour (Colours::mute.withAlpha (0.45f));
    // Has the width and colour of the reference column, so the two must change together.
    g.fillRect (juce::Rectangle<int> (l.plot.getX(), bar.getY() - 1, 3, bar.getHeight() + 2));
    g.setColour (Colours::ink);
    g.drawText ("DRY CLICK AT 0", juce::Rectangle<int> (l.plot.getX() + 8, bar.getY() - 2, (int) (140 * ts), bar.getHeight() + 4),
                juce::Justification::centredLeft, false);
}

juce::Image renderEchogram (const EchogramPicture& picture, int width)
{
    // The names decide the number of rows; echoes on a channel beyond them are not drawn.
    const int rows = picture.rowNames.size();
    juce::Image image (juce::Image::ARGB, std::max (width, 200), EchogramLayout::naturalHeight (rows), true);
    juce::Graphics g (image);
    paintEchogram (g, EchogramLayout::of (image.getBounds(), rows), picture);
    return image;
}

} // namespace tnui
