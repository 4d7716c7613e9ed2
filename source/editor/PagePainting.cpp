#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"

#include "ui/Caption.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

// Everything on the page that is not a widget: the rules, the overview of
// the page, the status lines and the footer.

void TavrinMorvexEditor::paintPage (juce::Graphics& g)
{
    const int x = EditorGeometry::kWorkX;
    const int cw = juce::jmax (contentWidth - 288, 0);

    g.setColour (tnui::Colours::ink);
    g.fillRect (juce::Rectangle<float> ((float) x, 60.0f, (float) cw, 1.5f));

    g.setColour (tnui::Colours::hair);
    g.fillRect (x, expanded ? 590 : 306, cw, 1);

    const auto footer = juce::String ("7.1.4") + juce::String::fromUTF8 ("  ·  ") + juce::String (viewSampleRate / 1000.0f, 1) + " kHz"
                        + juce::String::fromUTF8 ("  ·  ") + juce::String (viewChannelCount) + " ch";
    tnui::drawCaption (g, footer, juce::Rectangle<float> ((float) x, (float) (contentHeight - 59), 0.45f * (float) cw, 18.0f),
                       juce::Justification::centredLeft, tnui::Colours::mute, 11.0f);

    g.setColour (tnui::Colours::ink);
    g.setFont (tnui::Fonts::get().grotesk (12.0f, true, 0.11f));
    g.drawText ("TAVRIN", juce::Rectangle<int> (contentWidth - 110, contentHeight - 58, 84, 16),
                juce::Justification::centredRight, false);
}
