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

juce::PopupMenu ChoiceBox::offeredMenu()
{
    juce::PopupMenu menu;
    const int selected = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator it (*getRootMenu()); it.next();)
    {
        auto item = it.getItem();
        if (item.itemID == 0 || item.itemID == selected || offersItem == nullptr || offersItem (item.itemID - 1))
        {
            item.isTicked = item.itemID != 0 && item.itemID == selected;
            menu.addItem (item);
        }
    }
    return menu;
}

void ChoiceBox::renameItem (int itemIndex, const juce::String& text)
{
    const int id = getItemId (itemIndex);
    if (id == 0 || getItemText (itemIndex) == text)
        return;

    // Asked first: the framework counts an item as selected only while the
    // box shows its text.
    const bool selected = id == getSelectedId();
    changeItemText (id, text);
    if (selected)
        setSelectedId (id, juce::dontSendNotification); // the shown text follows
}

void ChoiceBox::showPopup()
{
    if (offersItem == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    // The framework's popup shows the whole list; it is shown with the
    // offered part in its place and given back the whole list at once (the
    // popup works on a copy). Items keep their ids, so a choice still names
    // its item by index.
    auto& list = *getRootMenu();
    const auto whole = list;
    list = offeredMenu();
    juce::ComboBox::showPopup();
    list = whole;
}

void ChoiceBox::refreshFromParameter()
{
    if (attachment != nullptr)
        attachment->refresh();
}

} // namespace tnui
