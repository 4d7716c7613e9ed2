#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the page overview puts its clickable cells, in page coordinates.
    The page painter draws the channel rows and tap cells at exactly these
    rectangles and the editor's mouse handler hit-tests the same ones, so a
    cell is selected where it is seen. A rectangle contains its left and top
    edges, not its right and bottom ones. */
namespace EditorGeometry
{

/** Left edge of the working area, right of the brand panel. */
inline constexpr int kWorkX = 262;

/** Right edge of the working area: where the rules, the top bar and the hint
    bar end, 26 pixels inside the content's right edge. */
inline constexpr int workRight (int contentWidth) noexcept
{
    return contentWidth - 26;
}

/** The line that names what is chosen ("L  375 ms"): right of the motion row
    in detail mode; in compact mode, whose motion row is full, right-aligned
    in the strip between that row and the overview. */
inline juce::Rectangle<float> summaryArea (int contentWidth, bool detail) noexcept
{
    if (detail)
        return { (float) kWorkX + 664.0f, 110.0f, (float) (workRight (contentWidth) - kWorkX - 664), 22.0f };

    return { 570.0f, 126.0f, (float) (workRight (contentWidth) - 570), 14.0f };
}

/** The wall-snap status line: under the mode row in detail mode, in the strip
    between the knob row and the footer, right-aligned, in compact mode (the
    strip under the mode row holds the channel caption and the summary). */
inline juce::Rectangle<float> wallSnapLineArea (int contentWidth, bool detail) noexcept
{
    if (detail)
        return { (float) kWorkX, 136.0f, 400.0f, 14.0f };

    return { 704.0f, 410.0f, (float) (workRight (contentWidth) - 704), 13.0f };
}

/** The capacity line of detail mode ("16 taps · 100 particles · 12 channels"),
    right-aligned under the motion row, well short of the orbit view. */
inline juce::Rectangle<float> capacityLineArea() noexcept
{
    return { 540.0f, 136.0f, 240.0f, 14.0f };
}

/** The caption over the compact channel table ("7.1.4 channel set"). */
inline juce::Rectangle<float> channelCaptionArea() noexcept
{
    return { (float) kWorkX, 126.0f, 300.0f, 14.0f };
}

/** The wet line: above the footer in detail mode; in compact mode (shown only
    while the wet signal is killed) in the strip under the knob row. */
inline juce::Rectangle<float> wetLineArea (bool detail) noexcept
{
    return detail ? juce::Rectangle<float> ((float) kWorkX, 711.0f, 440.0f, 16.0f)
                  : juce::Rectangle<float> ((float) kWorkX, 410.0f, 440.0f, 13.0f);
}

/** The footer's line (layout, rate and channel count) above the hint bar;
    while the headphones badge shows, it ends short of it. */
inline juce::Rectangle<float> footerLineArea (int contentWidth, int contentHeight, bool badge) noexcept
{
    const float width = badge ? 162.0f : 0.45f * (float) juce::jmax (contentWidth - 288, 0);
    return { (float) kWorkX, (float) contentHeight - 59.0f, width, 18.0f };
}

/** The HEADPHONES badge of the footer, right of the footer's line, shown
    while the headphone preview is on. */
inline juce::Rectangle<float> footerBadgeArea (int contentHeight) noexcept
{
    return { (float) kWorkX + 170.0f, (float) contentHeight - 58.0f, 84.0f, 16.0f };
}

inline constexpr int kNumTapCells = 16;
inline constexpr int kNumChannelRows = 12;

/** Tap cell `index` (0..15): 8 columns of 78 x 46 in compact mode, 4 columns
    of 126 x 50 in detail mode. */
inline juce::Rectangle<int> tapCell (int index, bool detail) noexcept
{
    if (detail)
        return { kWorkX + 134 * (index % 4), 170 + 56 * (index / 4), 126, 50 };

    return { kWorkX + 84 * (index % 8), 148 + 52 * (index / 8), 78, 46 };
}

/** Channel row `index` (0..11): one column of 540 x 24 in detail mode; in
    compact mode three columns of four rows of 226 x 23 (front, surround and
    height on 7.1.4), which leave the band under them to the meters. */
inline juce::Rectangle<int> channelRow (int index, bool detail) noexcept
{
    if (detail)
        return { kWorkX, 170 + 26 * index, 540, 24 };

    return { kWorkX + 233 * (index / 4), 140 + 25 * (index % 4), 226, 23 };
}

/** The first tap cell containing `point`, or -1. */
inline int tapAt (juce::Point<int> point, bool detail) noexcept
{
    for (int i = 0; i < kNumTapCells; ++i)
        if (tapCell (i, detail).contains (point))
            return i;
    return -1;
}

/** The first of the first `rows` channel rows (at most 12) containing
    `point`, or -1. */
inline int channelAt (juce::Point<int> point, bool detail, int rows) noexcept
{
    for (int i = 0; i < juce::jmin (rows, kNumChannelRows); ++i)
        if (channelRow (i, detail).contains (point))
            return i;
    return -1;
}

/** Top-left corner of the orbit view for a content width (detail mode). */
inline juce::Point<int> orbitViewOrigin (int contentWidth) noexcept
{
    return { juce::jmax (contentWidth - 236, 52) - 156, 140 };
}

/** The orbit view's fixed size. */
inline constexpr int kOrbitViewWidth = 358;
inline constexpr int kOrbitViewHeight = 256;

/** The orbit view's area in detail mode. */
inline juce::Rectangle<int> orbitViewArea (int contentWidth) noexcept
{
    const auto origin = orbitViewOrigin (contentWidth);
    return { origin.x, origin.y, kOrbitViewWidth, kOrbitViewHeight };
}

/** The switch between the orbit view and the echogram ("ORBIT / ECHOES"),
    in the top row of the orbit view's place, where its title would be. */
inline juce::Rectangle<int> viewSwitchArea (int contentWidth) noexcept
{
    const auto origin = orbitViewOrigin (contentWidth);
    return { origin.x, origin.y - 2, 134, 20 };
}

/** The echogram's place: the orbit view's, under the switch. */
inline juce::Rectangle<int> echogramArea (int contentWidth) noexcept
{
    const auto origin = orbitViewOrigin (contentWidth);
    return { origin.x, origin.y + 22, kOrbitViewWidth, kOrbitViewHeight - 22 };
}

/** The level meters: in compact mode the band between the page's overview
    and the lower rule, across the working area; in detail mode the strip
    between the wet line and the maker mark, above the hint bar. */
inline juce::Rectangle<int> meterArea (int contentWidth, int contentHeight, bool detail) noexcept
{
    if (detail)
        return { 576, contentHeight - 86, juce::jmax (contentWidth - 116 - 576, 0), 52 };

    return { kWorkX, 250, juce::jmax (workRight (contentWidth) - kWorkX, 0), 52 };
}

inline constexpr int kMeterColumns = 4;          ///< channels to a row: front, surround and height rows on 7.1.4
inline constexpr float kMeterScaleHeight = 10.0f; ///< the line of scale labels over the first row
inline constexpr float kMeterRowHeight = 14.0f;

/** The parts of one channel's meter. */
struct MeterCell
{
    juce::Rectangle<float> cell;        ///< the whole cell, one row high
    juce::Rectangle<float> name;        ///< the loudspeaker's name
    juce::Rectangle<float> input;       ///< the input bar's track
    juce::Rectangle<float> output;      ///< the output bar's track
    juce::Rectangle<float> inputClip;   ///< clip marks, right of their tracks
    juce::Rectangle<float> outputClip;
    juce::Rectangle<float> clickArea;   ///< where a click puts the clip marks out: both marks and around them
    juce::Rectangle<float> peak;        ///< the output's held peak, as a number
};

/** Meter `index` of `channels` (1..12) in `area`: four to a row in channel
    order, under the scale line; a bus of two or three channels takes half
    the width each, a mono bus half of it. */
inline MeterCell meterCell (int index, int channels, juce::Rectangle<int> area) noexcept
{
    const auto a = area.toFloat();
    const int columns = juce::jlimit (2, kMeterColumns, channels);
    const float width = a.getWidth() / (float) columns;
    const float x = a.getX() + width * (float) (index % kMeterColumns);
    const float y = a.getY() + kMeterScaleHeight + kMeterRowHeight * (float) (index / kMeterColumns);

    // name | peak | bars | clip | gap: the number reads with its name, and a
    // clip mark ends each cell before the next name.
    constexpr float nameWidth = 18.0f, peakWidth = 22.0f, clipWidth = 4.0f, gap = 8.0f;
    const float peakX = x + nameWidth + 2.0f;
    const float barX = peakX + peakWidth + 5.0f;
    const float barWidth = juce::jmax (x + width - gap - clipWidth - 2.0f - barX, 1.0f);
    const float clipX = barX + barWidth + 2.0f;

    MeterCell m;
    m.cell = { x, y, width, kMeterRowHeight };
    m.name = { x, y, nameWidth, kMeterRowHeight };
    m.peak = { peakX, y, peakWidth, kMeterRowHeight };
    m.input = { barX, y + 2.0f, barWidth, 3.0f };
    m.output = { barX, y + 6.0f, barWidth, 5.0f };
    m.inputClip = { clipX, y + 2.0f, clipWidth, 3.0f };
    m.outputClip = { clipX, y + 6.0f, clipWidth, 5.0f };
    m.clickArea = { clipX - 3.0f, y, clipWidth + 6.0f, kMeterRowHeight };
    return m;
}

/** The meter whose clip marks' click area contains `point`, or -1. */
inline int meterClipAt (juce::Point<float> point, int channels, juce::Rectangle<int> area) noexcept
{
    for (int i = 0; i < juce::jlimit (0, kNumChannelRows, channels); ++i)
        if (meterCell (i, channels, area).clickArea.contains (point))
            return i;
    return -1;
}

} // namespace EditorGeometry
