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

/** Channel row `index` (0..11): one column of 540 x 24 in detail mode, two
    columns of six rows of 340 x 23 in compact mode. */
inline juce::Rectangle<int> channelRow (int index, bool detail) noexcept
{
    if (detail)
        return { kWorkX, 170 + 26 * index, 540, 24 };

    return { kWorkX + 350 * (index / 6), 140 + 25 * (index % 6), 340, 23 };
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

/** The level meters of detail mode: the strip between the footer text and
    the maker mark, above the hint bar. */
inline juce::Rectangle<int> meterArea (int contentWidth, int contentHeight) noexcept
{
    return { 684, contentHeight - 63, juce::jmax (contentWidth - 120 - 684, 0), 28 };
}

} // namespace EditorGeometry
