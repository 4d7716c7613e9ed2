#pragma once

#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnui
{

/** The rotary slider inside a Knob. Holding Shift makes a drag six times finer
    (1320 instead of 220 pixels for the full range); the sensitivity is chosen
    per event and the drag is measured from the mouse-down point, so pressing or
    releasing Shift mid-drag rescales the whole movement. Message thread. */
class Slider : public juce::Slider,
               private juce::Timer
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

    /** Whether the hover halo is lit: the mouse is over the rotary or drags
        it, and no modal component (a value box being typed into, a menu)
        holds the mouse back from it. The look draws the halo from this flag
        alone, and every change of it repaints the slider whole, so no part
        of a halo outlives it. */
    bool isHaloLit() const noexcept { return haloLit; }

    /** Sets the halo from the mouse, repainting when it changes. Runs on the
        slider's mouse events and, while the halo is lit, every 40 ms: while
        another component is modal the mouse's exit reaches no one here. */
    void updateHalo();

    static constexpr int kHaloCheckMs = 40;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String getTextFromValue (double value) override;

private:
    void chooseSensitivity (const juce::MouseEvent&);
    void timerCallback() override { updateHalo(); }

    juce::String textInForce;
    bool haloLit = false;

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
