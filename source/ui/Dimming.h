#pragma once

#include "Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnui
{

/** A control whose value is not in force (another setting overrides it, as
    tempo sync does a delay time) is drawn dimmed, as a disabled one is, but
    stays editable. The component or one of its parents carries the flag.
    Message thread. */
namespace Dimming
{
    inline constexpr const char* property = "tnDimmed";

    /** The colour of a dimmed control's texts (its caption and value). */
    inline juce::Colour textColour()
    {
        return Colours::mute.withAlpha ((juce::uint8) 0x99);
    }

    /** Whether `c` or one of its parents is dimmed. */
    inline bool isDimmed (const juce::Component& c)
    {
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
            if ((bool) p->getProperties()[property])
                return true;
        return false;
    }

    /** Dims or undims `c` (and so its children); repaints on a change. */
    inline void setDimmed (juce::Component& c, bool dimmed)
    {
        if ((bool) c.getProperties()[property] == dimmed)
            return;
        c.getProperties().set (property, dimmed);
        c.repaint();
    }
} // namespace Dimming

} // namespace tnui
