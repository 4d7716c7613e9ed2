#pragma once

#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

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

    /** Which items the list offers, by index; empty offers them all. The
        item selected is always listed (ticked), so a choice that is not on
        offer still shows as it is. */
    std::function<bool (int itemIndex)> offersItem;

    /** The menu the box pops up: the items on offer and the selected one. */
    juce::PopupMenu offeredMenu();

    /** Renames item `itemIndex`, and the shown text when it is the one selected. */
    void renameItem (int itemIndex, const juce::String& text);

    void showPopup() override;

    std::unique_ptr<ComboBoxBinding> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceBox)
};

} // namespace tnui
