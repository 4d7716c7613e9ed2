#pragma once

#include "engine/EchoAnalysis.h"
#include "engine/EchoPrediction.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tnui
{

/** What an echogram shows: the echoes of one setting, one row per
    loudspeaker of the bus in the layout table's order. */
struct EchogramPicture
{
    juce::StringArray rowNames;          ///< the loudspeakers' labels ("L", "Rss"...)
    std::vector<tnmx::Echo> echoes;      ///< Echo::channel is the row
    double lengthMs = 1000.0;            ///< the time the plot spans from the click
    juce::String title;                  ///< the line above the plot
    /** A particle cloud's echoes as the cloud's spread: one band per
        loudspeaker and pass, from its first echo to its last, in the colour
        of its loudest (an estimated pass hatched). */
    std::vector<tnmx::EchoSpread> spreads;
};

/** Where an echogram's parts go inside `bounds`: the title, the row labels,
    the plot with one row per loudspeaker, the time axis under it and the
    colour bar under that, right-aligned with the plot. The painting and
    anything that tests or hovers a point take their rectangles from here. */
struct EchogramLayout
{
    juce::Rectangle<int> bounds, title, labels, plot, axis, colourBar;
    int numRows = 0;
    int rowHeight = kRowHeight;
    float textScale = 1.0f;   ///< the texts' size against the renderer's picture

    /** Lays out `numRows` rows in `bounds`; rows are kRowHeight high, so the
        height that fits them all is naturalHeight (numRows). Any thread. */
    static EchogramLayout of (juce::Rectangle<int> bounds, int numRows);
    static int naturalHeight (int numRows);

    /** A small picture's layout (the editor's): narrow margins and smaller
        texts, the rows as high as `bounds` lets them be (at most kRowHeight,
        at least 8); `bounds` ends under the colour bar. Any thread. */
    static EchogramLayout fitted (juce::Rectangle<int> bounds, int numRows);

    /** The row at `y`, or -1. */
    int rowAt (int y) const noexcept;

    /** Row `r` of the plot, and its label's box left of it. */
    juce::Rectangle<int> row (int r) const;
    juce::Rectangle<int> rowLabel (int r) const;

    /** The x of `timeMs` on a plot that spans `lengthMs`. */
    float xOf (double timeMs, double lengthMs) const;

    static constexpr int kRowHeight = 26;
};

/** The colour of an echo of `levelDb`: the plot's background at the floor
    (-60 dB) and below, through the accent colour to ink at 0 dB and above;
    lighter is always quieter. Any thread. */
juce::Colour echoColour (double levelDb);

/** The spacing of the time axis's ticks for a plot of `lengthMs`: 1, 2 or 5
    times a power of ten, for 4 to 10 ticks. Any thread. */
double echogramTickMs (double lengthMs);

/** Paints `picture` into `layout`: rows with their labels, the dry click as a
    reference column at 0, one stem per echo in its level's colour (louder
    drawn over quieter), the time axis in milliseconds and the labelled colour
    bar. Reads `picture` only. Message thread (or any thread that owns `g`'s
    image, as the renderer does). */
void paintEchogram (juce::Graphics& g, const EchogramLayout& layout, const EchogramPicture& picture);

/** `picture` drawn into a new image `width` pixels wide and as high as its
    rows need. */
juce::Image renderEchogram (const EchogramPicture& picture, int width);

} // namespace tnui
