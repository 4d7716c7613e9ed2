#pragma once

#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnui
{

/** An on/off button bound to a bool parameter by id: it lights while the
    parameter is on, and a click sets it to on or off as one host gesture. It
    is drawn like a text button in its paint role ("ink", "accent" or
    "danger"). An id that names no parameter leaves it unbound. Changes made
    on other threads show at refreshFromParameter(). Message thread. */
class Toggle : public juce::ToggleButton,
               public BoundControl
{
public:
    Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
            const juce::String& buttonText, const juce::String& role = "ink");
    ~Toggle() override;

    void refreshFromParameter() override;

    /** The label shown while the toggle is off; empty (the default) shows the
        button text in both states. A switch labelled with its state ("ON")
        reads "OFF" when off. */
    void setOffText (const juce::String& newOffText);
    /** The label the toggle shows in its current state. */
    juce::String getShownText() const;

    std::unique_ptr<ButtonBinding> attachment;

private:
    juce::String offText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

} // namespace tnui
