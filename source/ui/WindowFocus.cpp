/*
 * Decides whether a component's window is active by finding its top-level peer, then asking the
 * focus or the process according to the kind of window.
 */
#include "WindowFocus.h"

namespace tnui
{

bool windowIsActive (const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;

    bool listed = false;
    // Pointers are only compared here, so a peer already deleted is not dereferenced.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        listed = listed || juce::ComponentPeer::getPeer (i) == peer;
    if (peer == nullptr || ! listed)
        return true;

    if (dynamic_cast<const juce::TopLevelWindow*> (top) != nullptr)
        return peer->isFocused() && juce::Process::isForegroundProcess();

   #if JUCE_LINUX || JUCE_BSD
    return true;
   #else
    return juce::Process::isForegroundProcess();
   #endif
}

} // namespace tnui
