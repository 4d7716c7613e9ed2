#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnui
{

/** A row of segment buttons for a choice parameter: segment i stands for
    choice i and lights while the parameter holds it; a click sets the
    parameter as one complete host gesture. Segments are as wide as their
    labels need, neighbours sharing their one-pixel outline.

    A click that brings the plug-in window to the front is not taken as a
    choice: the row refuses a press while its window is not focused. Message
    thread. */
class ChoiceSegment : public juce::Component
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
    ~ChoiceSegment() override;

    //==============================================================================
    void resized() override;

    //==============================================================================
    /** Lights the segment nearest to the real choice value `value` (halves
        away from zero) and unlights the others; a value outside the row
        lights none. Sends no notifications. */
    void showChoice (float value);

    /** The window focus check behind every segment's acceptClick, judged
        afresh for every press and remembering nothing: accepts when the row is
        in no native window, or when its window has the keyboard focus and the
        process is in the foreground. A press that activates the window is
        seen before the window reports its focus, so it selects nothing; every
        later press in the focused window acts. */
    bool checkWindowFocus() const;

    //==============================================================================
    juce::OwnedArray<juce::Component> buttons;                 ///< SegmentButtons, in choice order
    std::unique_ptr<juce::ParameterAttachment> attachment;     ///< declared after buttons: it calls into them, so it goes first

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceSegment)
};

} // namespace tnui
