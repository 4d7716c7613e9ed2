#include "TopBar.h"

#include "Colours.h"
#include "Fonts.h"

namespace tnui
{

TopBar::TopBar()
{
    for (auto* button : { &previousPresetButton, &nextPresetButton, &aButton, &bButton, &copyButton, &detailButton })
        addAndMakeVisible (button);
}

TopBar::~TopBar() = default;

void TopBar::setControls (juce::Component* newPresetBox, juce::Component* newBypassToggle,
                          juce::Component* newHeadphonesToggle)
{
    // Controls given before and replaced now leave the bar.
    for (auto* old : { presetBox.getComponent(), bypassToggle.getComponent(), headphonesToggle.getComponent() })
        if (old != nullptr && old != newPresetBox && old != newBypassToggle && old != newHeadphonesToggle
            && old->getParentComponent() == this)
            removeChildComponent (old);

    presetBox = newPresetBox;
    bypassToggle = newBypassToggle;
    headphonesToggle = newHeadphonesToggle;

    for (auto* control : { newPresetBox, newBypassToggle, newHeadphonesToggle })
        if (control != nullptr)
            addAndMakeVisible (control);

    resized();
}

void TopBar::setStatusText (const juce::String& text)
{
    if (statusText != text)
    {
        statusText = text;
        repaint();
    }
}

void TopBar::resized()
{
    // Every piece is cut from what is left of the row, so a bar that is too
    // narrow gives its later pieces zero width rather than negative sizes.
    auto row = getLocalBounds();

    const auto preset = row.removeFromLeft (kPresetBoxWidth);
    if (presetBox != nullptr)
        presetBox->setBounds (preset);
    // "<" and ">" share their outlines with the box and with each other, as
    // B does with A: the three read as one control.
    previousPresetButton.setBounds (row.removeFromLeft (kStepButtonWidth).translated (-1, 0));
    nextPresetButton.setBounds (row.removeFromLeft (kStepButtonWidth).translated (-2, 0));

    row.removeFromLeft (8);
    aButton.setBounds (row.removeFromLeft (34));
    // B's left outline lies on A's right one.
    bButton.setBounds (row.removeFromLeft (34).translated (-1, 0));
    row.removeFromLeft (6);
    copyButton.setBounds (row.removeFromLeft (58));

    detailButton.setBounds (row.removeFromRight (92));
    row.removeFromRight (8);
    const auto bypass = row.removeFromRight (86);
    if (bypassToggle != nullptr)
        bypassToggle->setBounds (bypass);
    // The headphones toggle left of bypass, the two switches that change what
    // the output is; the status word takes what is left between (in the
    // compact bar, nothing: the page's wet line says WET KILL there).
    if (headphonesToggle != nullptr)
    {
        row.removeFromRight (8);
        headphonesToggle->setBounds (row.removeFromRight (kHeadphonesWidth));
    }

    statusArea = { row.getX() + 12, 0, juce::jmax (row.getWidth() - 24, 0), getHeight() };
}

void TopBar::paint (juce::Graphics& g)
{
    if (statusText.isEmpty())
        return;

    g.setColour (Colours::mute);
    g.setFont (Fonts::get().sans (11.5f, false, 0.1f));
    g.drawText (statusText, statusArea, juce::Justification::centredRight, true);
}

} // namespace tnui
