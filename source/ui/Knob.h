#pragma once

#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnui
{

/** The rotary slider inside a Knob. Holding Shift makes a drag six times finer
    (1320 instead of 220 pixels for the full range); the sensitivity is chosen
    per event and the drag is measured from the mouse-down point, so pressing or
    releasing Shift mid-drag rescales the whole movement. Message thread. */
class Slider : public juce::Slider
{
public:
    Slider();

    static constexpr int kDragPixels = 220;      ///< drag for the full range
    static constexpr int kFineDragPixels = 1320; ///< the same with Shift held

    /** While `text` is not empty the value box shows it in place of the
        slider's own value: the value in force while another setting
        overrides this one. */
    void setTextInForce (const juce::String& text);
    const juce::String& getTextInForce() const noexcept { return textInForce; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::String getTextFromValue (double value) override;

private:
    void chooseSensitivity (const juce::MouseEvent&);

    juce::String textInForce;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};

//==============================================================================
/** A rotary knob bound to one parameter of the tree by id: the parameter
    gives its range, value text, typed-value parser and default (double-click);
    the value box below is typed into after a single click, and the caption is
    drawn under it in upper case. The mouse wheel does nothing. An id that
    names no parameter leaves the knob unbound. Changes made on other threads
    show at refreshFromParameter(). Message thread. */
class Knob : public juce::Component,
             public BoundControl
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
          const juce::String& caption, const juce::String& suffix = "");
    ~Knob() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void refreshFromParameter() override;

    /** Marks the knob's value as overridden: with a non-empty `text` (the
        value in force) the knob is drawn dimmed and its value box shows
        `text`; an empty one shows the knob's own value again. */
    void setValueInForce (const juce::String& text);

    /** Lays the knob out in one row, to sit among buttons: the caption at the
        left, the rotary as high as the row, the value box at the right. */
    void setInline (bool shouldBeInline);
    bool isInline() const noexcept { return inlineLayout; }

    //==============================================================================
    juce::String caption;
    Slider slider;
    std::unique_ptr<SliderBinding> attachment;

private:
    /** Where the caption is drawn. */
    juce::Rectangle<int> captionArea() const;

    bool inlineLayout = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace tnui
