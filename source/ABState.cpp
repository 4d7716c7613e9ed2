/*
 * Moves settings between the live parameters and two stored slots. select() captures the live
 * values into the slot being left before it applies the target, and copy() captures and then
 * duplicates. Between calls the active slot's stored list may lag behind, because the live
 * parameters hold its current state.
 */
#include "ABState.h"

#include <cmath>

namespace tnui
{

void ABState::capture (juce::AudioProcessorValueTreeState& state, Slot& slot) const
{
    slot.clear();
    for (auto* p : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || excludedIds.contains (parameter->getParameterID()))
            continue;
        slot.emplace_back (parameter->getParameterID(), parameter->getValue());
    }
}

void ABState::select (juce::AudioProcessorValueTreeState& state, int slot)
{
    const int target = slot > 0 ? 1 : 0;
    if (target == activeSlot)
        return;

    const auto active = (size_t) activeSlot;
    capture (state, slots[active]);
    slotValid[active] = true;

    if (! slotValid[(size_t) target])
    {
        // A first visit starts from the values just captured, so the loop below finds nothing to
        // change.
        slots[(size_t) target] = slots[active];
        slotValid[(size_t) target] = true;
    }

    // Set before the loop notifies, so a listener reading activeSlot sees the new slot.
    activeSlot = target;

    for (const auto& [id, value] : slots[(size_t) target])
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr || std::abs (parameter->getValue() - value) <= 0.000001f)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void ABState::copy (juce::AudioProcessorValueTreeState& state)
{
    const auto active = (size_t) activeSlot;
    capture (state, slots[active]);
    slotValid[active] = true;
    slots[1 - active] = slots[active];
    slotValid[1 - active] = true;
}

} // namespace tnui
