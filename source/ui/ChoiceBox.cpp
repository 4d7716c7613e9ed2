#include "ChoiceBox.h"

namespace tnui
{

ChoiceBox::ChoiceBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      const juce::StringArray& items)
{
    // The items first: the binding selects among them at once.
    addItemList (items, 1);

    if (auto* parameter = state.getParameter (parameterId))
        attachment = std::make_unique<ComboBoxBinding> (state, *parameter, *this);
}

ChoiceBox::~ChoiceBox() = default;

void ChoiceBox::refreshFromParameter()
{
    if (attachment != nullptr)
        attachment->refresh();
}

} // namespace tnui
