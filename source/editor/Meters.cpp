#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"

#include "PluginProcessor.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

// The level meters: one cell per bus channel, four to a row under a line of
// scale labels. Each cell names its loudspeaker, gives the output's held peak
// as a number and shows the input (thin, grey, upper) and output bars on the
// dB scale with their hold marks, a clip mark at the end of each bar and the
// channel's share of the wet signal as a line under them.

void TavrinMorvexEditor::updateMeters (double seconds)
{
    const auto peaks = processor.takeHeldPeaks();
    levelMeters.update (peaks.inputPeakDb, peaks.outputPeakDb, peaks.wetPeakDb, seconds);
}

void TavrinMorvexEditor::startMeters()
{
    // What the audio thread held while no editor was open is no level of now,
    // but a peak over full scale in it lights its clip mark, as do the marks
    // the last editor left lit.
    const auto stale = processor.takeHeldPeaks();
    LevelMeters seen;
    seen.update (stale.inputPeakDb, stale.outputPeakDb, stale.wetPeakDb, 0.0);
    auto marks = seen.clipMarks();
    for (std::size_t i = 0; i < marks.size(); ++i)
        marks[i] = marks[i] || processor.meterClipMarks[i];
    levelMeters = {};
    levelMeters.restoreClipMarks (marks);
}

bool TavrinMorvexEditor::clickMeters (juce::Point<int> pagePoint)
{
    const auto area = EditorGeometry::meterArea (contentWidth, contentHeight, expanded);
    if (EditorGeometry::meterClipAt (pagePoint.toFloat(), juce::jlimit (1, tnmx::kNumChannels, viewChannelCount), area) < 0)
        return false;

    levelMeters.clearClips();
    scrollHost.scrollPage.repaint (area);
    return true;
}

void TavrinMorvexEditor::paintMeters (juce::Graphics& g)
{
    using R = juce::Rectangle<float>;
    const auto area = EditorGeometry::meterArea (contentWidth, contentHeight, expanded);
    const int n = juce::jlimit (1, tnmx::kNumChannels, viewChannelCount);
    const auto& fonts = tnui::Fonts::get();
    const auto nameFont = fonts.grotesk (12.0f, false, 0.0f);
    const auto scaleFont = fonts.grotesk (9.5f, false, 0.0f);
    const auto peakFont = fonts.grotesk (10.0f, false, 0.0f);
    const auto accent = lookAndFeel.accent;
    const auto ink = tnui::Colours::ink, mute = tnui::Colours::mute, hair = tnui::Colours::hair, cream = tnui::Colours::cream;
    const auto inputFill = mute.withAlpha ((juce::uint8) 0x8c);   // a grey apart from the output's ink

    const auto at = [] (const R& track, float db) { return track.getX() + track.getWidth() * LevelMeters::scalePosition (db); };

    // The scale over each column of the first row.
    g.setFont (scaleFont);
    g.setColour (mute);
    for (int column = 0; column < juce::jmin (n, EditorGeometry::kMeterColumns); ++column)
    {
        const auto track = EditorGeometry::meterCell (column, n, area).output;
        for (const float db : LevelMeters::kScaleMarksDb)
            g.drawText (juce::String (juce::roundToInt (db)),
                        R (at (track, db) - 10.0f, (float) area.getY(), 20.0f, EditorGeometry::kMeterScaleHeight),
                        juce::Justification::centred, false);
    }

    for (int c = 0; c < n; ++c)
    {
        const auto cell = EditorGeometry::meterCell (c, n, area);
        const auto& ch = levelMeters.channel (c);

        g.setFont (nameFont);
        g.setColour (ink);
        g.drawText (channelLabel (c), cell.name, juce::Justification::centredLeft, false);

        const std::pair<const LevelMeters::Meter*, R> bars[] = { { &ch.input, cell.input }, { &ch.output, cell.output } };
        for (const auto& [meter, track] : bars)
        {
            g.setColour (hair);
            g.fillRect (track);
            if (meter->levelDb > LevelMeters::kFloorDb)
            {
                g.setColour (meter == &ch.input ? inputFill : ink);
                g.fillRect (track.withRight (at (track, meter->levelDb)));
            }
        }

        // The scale's marks cut through both bars.
        g.setColour (cream);
        for (const float db : LevelMeters::kScaleMarksDb)
            if (db < LevelMeters::kTopDb)
                g.fillRect (R (at (cell.input, db) - 0.5f, cell.input.getY(), 1.0f, cell.output.getBottom() - cell.input.getY()));

        g.setColour (accent);
        for (const auto& [meter, track] : bars)
            if (meter->holdDb > LevelMeters::kFloorDb)
                g.fillRect (R (juce::jmin (at (track, meter->holdDb), track.getRight() - 1.0f) - 1.0f, track.getY(), 2.0f,
                               track.getHeight()));

        g.setColour (ch.input.clipped ? accent : hair);
        g.fillRect (cell.inputClip);
        g.setColour (ch.output.clipped ? accent : hair);
        g.fillRect (cell.outputClip);

        if (ch.wetShare > 0.0f)
        {
            g.setColour (accent);
            g.fillRect (R (cell.output.getX(), cell.output.getBottom() + 1.0f,
                           cell.output.getWidth() * juce::jmin (ch.wetShare, 100.0f) / 100.0f, 1.5f));
        }

        const float held = ch.output.holdDb;
        const bool silent = ! (held > LevelMeters::kFloorDb);
        g.setFont (peakFont);
        g.setColour (silent ? mute : (held > LevelMeters::kTopDb ? accent : ink));
        g.drawText (silent ? juce::String ("-inf") : (held > 0.0f ? "+" : "") + juce::String (held, 1), cell.peak,
                    juce::Justification::centredRight, false);
    }
}
