/*
 * Implements the rotary slider and the knob that wraps it with a caption and a parameter binding.
 * Mouse events reach the slider, which picks the drag sensitivity before the base class handles a
 * press or drag and then brings its halo up to date. An overriding value enters through
 * Knob::setValueInForce, which dims the knob and hands the text to the slider, whose
 * getTextFromValue returns it in place of the number. Layout and caption drawing both start from
 * captionArea, so they follow the same inline or stacked arrangement.
 */
#include "Knob.h"

#include "Caption.h"
#include "Colours.h"
#include "Dimming.h"
#include "Fonts.h"

#include <cmath>

namespace tnui
{

Slider::Slider() = default;

void Slider::chooseSensitivity (const juce::MouseEvent& e)
{
    // A drag of 110 pixels covers 110 / 220 = half the range, or 110 / 1320 = a twelfth with
    // Shift.
    setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragPixels : kDragPixels);
}

void Slider::updateHalo()
{
    const bool lit = isMouseOverOrDragging() && ! isCurrentlyBlockedByAnotherModalComponent();
    if (lit != haloLit)
    {
        haloLit = lit;
        repaint();
    }

    // The timer runs only while the halo is lit, and its callback comes back here, so it stops
    // itself on the first check that finds the halo out.
    if (haloLit)
        startTimer (kHaloCheckMs);
    else
        stopTimer();
}

void Slider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    updateHalo();
}

void Slider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    updateHalo();
}

void Slider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    updateHalo();
}

void Slider::mouseDown (const juce::MouseEvent& e)
{
    chooseSensitivity (e);
    juce::Slider::mouseDown (e);
    updateHalo();
}

void Slider::mouseDrag (const juce::MouseEvent& e)
{
    chooseSensitivity (e);
    juce::Slider::mouseDrag (e);
}

void Slider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    updateHalo();
}

juce::String Slider::getTextFromValue (double value)
{
    return textInForce.isNotEmpty() ? textInForce : juce::Slider::getTextFromValue (value);
}

void Slider::setTextInForce (const juce::String& text)
{
    if (text == textInForce)
        return;

    // The new text has to be stored before updateText, which fetches the box's content through
    // getTextFromValue.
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
    // Angles run clockwise from twelve o'clock: 225 degrees (lower left) to 495, which is 135
    // (lower right). The sweep is 270 degrees with its middle at the top.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi,
                                2.75f * juce::MathConstants<float>::pi, true);
    slider.setMouseDragSensitivity (Slider::kDragPixels);
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);
    slider.setScrollWheelEnabled (false);
    addAndMakeVisible (slider);

    if (auto* parameter = state.getParameter (parameterId))
    {
        attachment = std::make_unique<SliderBinding> (state, *parameter, slider);
        // The parameter's default is normalised to 0..1, while the slider works in real units.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        slider.setTooltip (parameter->getName (64)
                           + "  |  Shift+drag: fine   Click value: type   Double-click: default");
    }

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (" " + suffix);
}

// Members are destroyed in reverse order, so the attachment goes before the slider it is bound to.
Knob::~Knob() = default;

namespace
{
constexpr float kCaptionHeight = 11.5f;
}

juce::Rectangle<int> Knob::captionArea() const
{
    if (inlineLayout)
    {
        // The caption's own width (captions are upper case) and a gap.
        const auto font = Fonts::get().sans (kCaptionHeight, false, 0.14f);
        const int width = (int) std::ceil (font.getStringWidthFloat (caption.toUpperCase())) + 8;
        return { 0, 0, juce::jmin (width, getWidth()), getHeight() };
    }

    // At a height of 100 the caption takes 82 to 100 and the slider ends at 81, one pixel clear of
    // it.
    const int captionHeight = juce::jmin (getHeight(), 18);
    return { 0, getHeight() - captionHeight, getWidth(), captionHeight };
}

void Knob::paint (juce::Graphics& g)
{
    drawCaption (g, caption, captionArea().toFloat(),
                 inlineLayout ? juce::Justification::centredLeft : juce::Justification::centred,
                 Dimming::isDimmed (*this) ? Dimming::textColour() : Colours::mute, kCaptionHeight);
}

void Knob::setInline (bool shouldBeInline)
{
    inlineLayout = shouldBeInline;
    // The bounds have not changed, so the framework would not call resized by itself.
    resized();
    repaint();
}

void Knob::setValueInForce (const juce::String& text)
{
    // Dimming is set first because setTextInForce asks for it when choosing the box's text colour.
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
    if (inlineLayout)
    {
        // Right of the caption: a rotary as wide as the row is high, then the value.
        const auto left = captionArea().getRight();
        // With a 200 by 30 knob and a caption ending at 60, the slider gets 140 pixels and the box
        // 110, which leaves 30 for the rotary.
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, juce::jmax (getWidth() - left - getHeight(), 0), getHeight());
        slider.setBounds (left, 0, juce::jmax (getWidth() - left, 0), getHeight());
        return;
    }

    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), 21);
    // The bottom 19 pixels are the caption's.
    slider.setBounds (0, 0, getWidth(), getHeight() - juce::jmin (getHeight(), 19));
}

} // namespace tnui
