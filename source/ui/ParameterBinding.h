#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace tnui
{

/** Keeps a control in step with one parameter of the tree, in both
    directions, as the framework's parameter attachments do, but without
    their messages from other threads: a host applies automation on its audio
    thread, and a message posted from there takes the message queue's lock.
    A change made on the message thread shows at once; one made on any other
    thread shows at the next refresh(), which the editor's view timer runs.

    Edits go to the host as the attachments send them: through the
    host-notifying path, a drag or a click as a gesture, and only when the
    value changes. A parameter holding a value that is no number (a host may
    send one) is shown at its default.

    Constructed, used and destroyed on the message thread; its parameter
    listener may be called on any thread. */
class ParameterBinding : private juce::AudioProcessorParameter::Listener
{
public:
    /** `showValue` receives the plain (real-unit) value to show. */
    ParameterBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                      std::function<void (float)> showValue);
    ~ParameterBinding() override;

    /** Shows the parameter's current value. */
    void sendInitialUpdate();

    /** Shows the parameter's current value if it is not the one shown last:
        picks up what other threads changed. Message thread. */
    void refresh();

    /** Sets plain value `plainValue` as one gesture (begin, set, end); as
        the other setters, only when it changes the parameter, and never a
        value that is no number. */
    void setValueAsCompleteGesture (float plainValue);
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    //==============================================================================
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The plain value to show for plain value `plain`: the default when it is no number. */
    float showable (float plain) const noexcept;
    void show (float plain);
    /** Whether setting normalised value `normalised` changes the parameter. */
    bool wouldChange (float normalised) const;

    /** The plain value the audio thread reads. A value that is no number is
        never handed to the framework's range code, which asserts on it. */
    const std::atomic<float>& value;
    std::function<void (float)> showValue;
    const std::thread::id messageThread = std::this_thread::get_id();
    float lastValue = 0.0f; ///< the plain value last shown, as received (may be no number)
    bool shownOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterBinding)
};

//==============================================================================
/** A slider bound to a parameter: range, step, skew, value text and typed-value
    parser from the parameter, double-click to its default, and a drag as one
    gesture (the framework's SliderParameterAttachment, on a ParameterBinding).
    Message thread. */
class SliderBinding : private juce::Slider::Listener
{
public:
    SliderBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                   juce::Slider& slider);
    ~SliderBinding() override;

    void refresh() { binding.refresh(); }
    juce::RangedAudioParameter& getParameter() const noexcept { return binding.parameter; }

private:
    void setValue (float plain);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { binding.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { binding.endGesture(); }

    juce::Slider& slider;
    ParameterBinding binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBinding)
};

/** A button bound to a bool parameter: on while the value is 0.5 or more; a
    click sets 1 or 0 as one gesture. Message thread. */
class ButtonBinding : private juce::Button::Listener
{
public:
    ButtonBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                   juce::Button& button);
    ~ButtonBinding() override;

    void refresh() { binding.refresh(); }
    juce::RangedAudioParameter& getParameter() const noexcept { return binding.parameter; }

private:
    void setValue (float plain);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterBinding binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonBinding)
};

/** A combo box bound to a choice parameter: item i (in the order the items
    were added, which must be before binding) stands for choice i; choosing
    one sets it as one gesture. Message thread. */
class ComboBoxBinding : private juce::ComboBox::Listener
{
public:
    ComboBoxBinding (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter,
                     juce::ComboBox& comboBox);
    ~ComboBoxBinding() override;

    void refresh() { binding.refresh(); }
    juce::RangedAudioParameter& getParameter() const noexcept { return binding.parameter; }

private:
    void setValue (float plain);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    ParameterBinding binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxBinding)
};

//==============================================================================
/** A control that shows a parameter through a binding, for the editor's
    refresh to find among its components. */
class BoundControl
{
public:
    virtual ~BoundControl() = default;

    /** Shows what other threads changed since the last refresh. Message thread. */
    virtual void refreshFromParameter() = 0;
};

/** Every BoundControl among `root` and its descendants, hidden ones included,
    in tree order. Message thread. */
std::vector<BoundControl*> findBoundControls (juce::Component& root);

} // namespace tnui
