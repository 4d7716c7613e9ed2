/*
 * Hands a click on the combo box to its owner's menu.
 */
#include "PresetBox.h"

namespace tnui
{

PresetBox::PresetBox()
{
    setScrollWheelEnabled (false);
}

PresetBox::~PresetBox() = default;

void PresetBox::showPopup()
{
    // With no owner, hidePopup() clears the combo box's open-menu state; left set, it would keep
    // later clicks from opening anything.
    if (onShowMenu)
        onShowMenu();
    else
        hidePopup();
}

} // namespace tnui
