#include "Knob.h"

#include "Caption.h"
#include "Colours.h"
#include "Dimming.h"

namespace tnui
{

Slider::Slider() = default;

void Slider::chooseSensitivity (const juce::MouseEvent& e)
{
    setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragPixels : kDragPixels);
}

void Slider::mouseDown (const juce::MouseEvent& e)
{
    chooseSensitivity (e);
    juce::Slider::mouseDown (e);
}

void Slider::mouseDrag (const juce::MouseEvent& e)
{
    chooseSensitivity (e);
    juce::Slider::mouseDrag (e);
}

juce::String Slider::getTextFromValue (double value)
{
    return textInForce.isNotEmpty() ? textInForce : juce::Slider::getTextFromValue (value);
}

void Slider::setTextInForce (const juce::String& text)
{
    if (text == textInForce)
        return;

    textInForce = text;
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->setColour (juce::Label::textColourId, Dimming::isDimmed (*this) ? Dimming::textColour() : Colours::ink);
    updateText();
    repaint();
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
            const juce::String& captionText, const juce::String& suffix)
    : caption (captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 96, 20);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi,
                                2.75f * juce::MathConstants<float>::pi, true);
    slider.setMouseDragSensitivity (Slider::kDragPixels);
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);
    slider.setScrollWheelEnabled (false);
    addAndMakeVisible (slider);

    if (auto* parameter = state.getParameter (parameterId))
    {
        attachment = std::make_unique<SliderBinding> (state, *parameter, slider);
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        slider.setTooltip (parameter->getName (64)
                           + "  |  Shift+drag: fine   Click value: type   Double-click: default");
    }

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (" " + suffix);
}

Knob::~Knob() = default;

void Knob::paint (juce::Graphics& g)
{
    const int captionHeight = juce::jmin (getHeight(), 18);
    drawCaption (g, caption,
                 juce::Rectangle<int> (0, getHeight() - captionHeight, getWidth(), captionHeight).toFloat(),
                 juce::Justification::centred, Dimming::isDimmed (*this) ? Dimming::textColour() : Colours::mute, 11.5f);
}

void Knob::setValueInForce (const juce::String& text)
{
    Dimming::setDimmed (*this, text.isNotEmpty());
    slider.setTextInForce (text);
}

void Knob::refreshFromParameter()
{
    if (attachment != nullptr)
        attachment->refresh();
}

void Knob::resized()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), 21);
    // The bottom 19 pixels are the caption's.
    slider.setBounds (0, 0, getWidth(), getHeight() - juce::jmin (getHeight(), 19));
}

} // namespace tnui
