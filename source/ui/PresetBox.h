#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnui
{

/** The preset box of the top bar: drawn and clicked like any combo box of
    the look, but it holds no list of its own. A click asks its owner for the
    menu (onShowMenu), which changes with the user's preset folder; the text
    is whatever the owner shows (setText). Message thread. */
class PresetBox : public juce::ComboBox
{
public:
    PresetBox();
    ~PresetBox() override;

    /** Opens the owner's menu; without an owner the click does nothing. */
    void showPopup() override;

    /** Run when the box is clicked (or opened from the keyboard). The owner
        shows its menu and calls hidePopup() once it is closed. */
    std::function<void()> onShowMenu;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};

} // namespace tnui
