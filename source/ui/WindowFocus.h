#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnui
{

/** Whether the window holding `component` counts as active for a click: a
    window of our own (a juce::TopLevelWindow, as the Standalone's) while it
    has the keyboard focus and the process is in the foreground; a view
    embedded in a host's window while the process is in the foreground (on
    X11, always: there the framework knows of that only from the focus of its
    own windows, which a host may take back after every click); a component in
    no window, or one whose window has gone, always. Message thread. */
bool windowIsActive (const juce::Component& component);

} // namespace tnui
