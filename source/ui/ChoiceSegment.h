#pragma once

#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnui
{

/** A row of segment buttons for a choice parameter: segment i stands for
    choice i and lights while the parameter holds it; a click sets the
    parameter as one complete host gesture. Segments are as wide as their
    labels need, neighbours sharing their one-pixel outline.

    A click that brings the plug-in window to the front is not taken as a
    choice; every later click in the focused window is (checkWindowFocus).
    Changes made on other threads show at refreshFromParameter(). Message
    thread. */
class ChoiceSegment : public juce::Component,
                      public BoundControl
{
public:
    /** One segment. It never toggles itself; the row drives its state. A press
        that `acceptClick` refuses is swallowed whole: its drag and release do
        nothing and fire no click. */
    class SegmentButton : public juce::TextButton
    {
    public:
        SegmentButton() = default;

        //==============================================================================
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** Asked at mouse-down whether the click may act; empty means always. */
        std::function<bool()> acceptClick;
        bool swallowingClick = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentButton)
    };

    /** `parameterId` must name a parameter of `state`. An empty `labels` takes
        the parameter's own choice names. */
    ChoiceSegment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                   juce::StringArray labels);
    /** A row that stands for no parameter but a choice of its owner's (the
        editor's view switch): a click on segment i calls `onChoose (i)`, and
        the owner lights the choice with showChoice. */
    ChoiceSegment (juce::StringArray labels, std::function<void (int)> onChoose);
    ~ChoiceSegment() override;

    //==============================================================================
    void resized() override;
    void refreshFromParameter() override;

    //==============================================================================
    /** Lights the segment nearest to the real choice value `value` (halves
        away from zero) and unlights the others; a value outside the row, or
        one that is no number, lights none. Sends no notifications. */
    void showChoice (float value);

    /** The window focus check behind every segment's acceptClick, for one
        press: accepts when the row's window is active (tnui::windowIsActive) and
        the pointer did not, on its way to this press, see it without focus.
        The framework focuses a window as it handles the press that activates
        it, so that press is known by the hover before it. Each press starts
        afresh: the press after a refused one acts in a focused window. */
    bool checkWindowFocus();

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    //==============================================================================
    juce::OwnedArray<juce::Component> buttons;                 ///< SegmentButtons, in choice order
    std::function<void (int)> onChoose;                        ///< a row of no parameter: its clicks
    std::unique_ptr<ParameterBinding> attachment;              ///< declared after buttons: it calls into them, so it goes first
    /** The pointer, over the row since its last press, last saw the window
        without focus. Cleared by every press and when the pointer leaves. */
    bool hoverSawUnfocusedWindow = false;

private:
    void addSegments (const juce::StringArray& labels, const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceSegment)
};

} // namespace tnui
