#pragma once

#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnui
{

/** A drop-down list bound to a choice parameter by id: item i of `items`
    stands for choice i, the parameter's choice is the one selected, and
    choosing an item sets it as one host gesture. An id that names no
    parameter leaves it unbound. Changes made on other threads show at
    refreshFromParameter(). Message thread. */
class ChoiceBox : public juce::ComboBox,
                  public BoundControl
{
public:
    ChoiceBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
               const juce::StringArray& items);
    ~ChoiceBox() override;

    void refreshFromParameter() override;

    std::unique_ptr<ComboBoxBinding> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceBox)
};

} // namespace tnui
