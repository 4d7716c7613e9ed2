#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"

#include "PluginProcessor.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

// The level meters of detail mode: one per bus channel, its output peak as a
// bar with a hold mark, its share of the wet signal as a line below it.

void TavrinMorvexEditor::updateMeters (double seconds)
{
    const auto peaks = processor.takeHeldPeaks();
    levelMeters.update (peaks.outputPeakDb, peaks.wetPeakDb, seconds);
}

void TavrinMorvexEditor::paintMeters (juce::Graphics& g)
{
    const auto area = EditorGeometry::meterArea (contentWidth, contentHeight).toFloat();
    const int n = juce::jlimit (1, tnmx::kNumChannels, viewChannelCount);
    const int rows = n > 6 ? 2 : 1;
    const int columns = (n + rows - 1) / rows;
    const float cellWidth = area.getWidth() / (float) columns, cellHeight = area.getHeight() / (float) rows;
    const float barHeight = rows == 1 ? 7.0f : 5.0f;
    const auto labelFont = tnui::Fonts::get().grotesk (rows == 1 ? 9.5f : 8.5f, false, 0.0f);
    const auto accent = lookAndFeel.accent;

    for (int c = 0; c < n; ++c)
    {
        const juce::Rectangle<float> cell (area.getX() + cellWidth * (float) (c % columns),
                                           area.getY() + cellHeight * (float) (c / columns), cellWidth, cellHeight);
        const auto& meter = levelMeters.channel (c);

        g.setColour (tnui::Colours::mute);
        g.setFont (labelFont);
        g.drawText (channelLabel (c), cell.withWidth (24.0f), juce::Justification::centredLeft, false);

        const juce::Rectangle<float> track (cell.getX() + 26.0f, cell.getCentreY() - 0.5f * barHeight - 1.0f,
                                            juce::jmax (cell.getWidth() - 34.0f, 1.0f), barHeight);
        g.setColour (tnui::Colours::hair);
        g.fillRect (track);

        if (const float level = LevelMeters::scalePosition (meter.levelDb); level > 0.0f)
        {
            g.setColour (tnui::Colours::ink);
            g.fillRect (track.withWidth (track.getWidth() * level));
        }

        if (const float hold = LevelMeters::scalePosition (meter.holdDb); hold > 0.0f)
        {
            g.setColour (accent);
            g.fillRect (juce::Rectangle<float> (track.getX() + track.getWidth() * hold - 1.0f, track.getY() - 1.0f, 2.0f,
                                                track.getHeight() + 2.0f));
        }

        if (meter.wetShare > 0.0f)
        {
            g.setColour (accent);
            g.fillRect (juce::Rectangle<float> (track.getX(), track.getBottom() + 1.0f,
                                                track.getWidth() * juce::jmin (meter.wetShare, 100.0f) / 100.0f, 1.5f));
        }
    }
}
