/*
 * Draws the guide strip and runs its two buttons. A click ends in switchLanguage or switchGuide,
 * which change the state, relabel the button, repaint and only then call onChange, so the callback
 * sees the new state. paint asks currentText for its sentence on each repaint. The hint and idle
 * texts are plain members, so code that sets them has to repaint the bar itself.
 */
#include "HintBar.h"

#include "Colours.h"
#include "Fonts.h"
#include "Hints.h"
#include "LookAndFeel.h"

namespace tnui
{

HintBar::HintBar()
{
    // A new bar starts in the language last chosen in the process; a bar already built keeps its
    // own copy.
    japanese = guideJapanese();
    languageButton.setButtonText (japanese ? "JP" : "EN");

    for (auto* b : { &languageButton, &guideButton })
    {
        b->getProperties().set (Roles::property, Roles::ink);
        b->setClickingTogglesState (false);
        addAndMakeVisible (b);
    }

    languageButton.onClick = [this] { switchLanguage(); };
    guideButton.onClick = [this] { switchGuide(); };
}

void HintBar::switchLanguage()
{
    japanese = ! japanese;
    guideJapanese() = japanese;
    languageButton.setButtonText (japanese ? "JP" : "EN");
    repaint();

    if (onChange != nullptr)
        onChange();
}

void HintBar::switchGuide()
{
    guideOn = ! guideOn;
    guideButton.setButtonText (guideOn ? "GUIDE ON" : "GUIDE OFF");
    repaint();

    if (onChange != nullptr)
        onChange();
}

HintBar::~HintBar() = default;

juce::String HintBar::guideOffText (bool inJapanese)
{
    return inJapanese ? juce::String::fromUTF8 ("説明はオフです。[GUIDE ON] で表示します。")
                      : juce::String ("Control guide is off. Press GUIDE ON to show descriptions.");
}

juce::String HintBar::currentText() const
{
    if (! guideOn)
        return guideOffText (japanese);

    const auto& hint = japanese ? hintJapanese : hintEnglish;
    return hint.isNotEmpty() ? hint : (japanese ? idleJapanese : idleEnglish);
}

void HintBar::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (Colours::ink.withAlpha ((juce::uint8) 0x0D));
    g.fillRect (0, 0, w, h);

    const auto* look = dynamic_cast<const LookAndFeel*> (&getLookAndFeel());
    g.setColour (look != nullptr ? look->accent : Colours::ink);
    g.fillRect (0, 0, 3, h);

    g.setColour (guideOn ? Colours::ink : Colours::mute);
    g.setFont (Fonts::get().sans (11.5f));
    // The text stops short of the two buttons.
    g.drawText (currentText(), juce::Rectangle<int> (14, 0, juce::jmax (juce::jmax (w - 14, 0) - kButtonsWidth, 0), h),
                juce::Justification::centredLeft, true);
}

void HintBar::resized()
{
    // At a width of 800 the buttons start at 800 - 8 - 92 - 6 - 44 = 650 and the text ends at 800
    // - 172 = 628. Widening the buttons by more than those 22 pixels needs a larger kButtonsWidth.
    auto row = getLocalBounds().reduced (8, 4);
    guideButton.setBounds (row.removeFromRight (92));
    row.removeFromRight (6);
    languageButton.setBounds (row.removeFromRight (44));
}

} // namespace tnui
