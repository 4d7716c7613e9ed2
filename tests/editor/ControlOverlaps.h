#pragma once

// Which visible controls of the editor's page overlap one another: the
// layout check the editor suites share, for any page, size and setting.

#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>
#include <vector>

namespace tnmx_test
{

/** Two controls of the page whose bounds share at least one pixel. */
struct ControlOverlap
{
    juce::Component* first;
    juce::Component* second;
    juce::Rectangle<int> common;
};

/** A control's name in a failure message: its guide id, else its text or caption. */
inline juce::String controlName (const juce::Component& c)
{
    if (const auto id = c.getProperties()["hintId"].toString(); id.isNotEmpty())
        return id;
    if (const auto* knob = dynamic_cast<const tnui::Knob*> (&c))
        return "knob " + knob->caption;
    if (const auto* button = dynamic_cast<const juce::Button*> (&c))
        return "button " + button->getButtonText();
    return c.getName().isNotEmpty() ? c.getName() : juce::String ("a ") + typeid (c).name();
}

/** Every pair of visible controls on the editor's scrolled page that overlap:
    the page's own children (panels, bars, buttons, knobs, rows), each as the
    rectangle it takes on the page. */
inline std::vector<ControlOverlap> overlappingControls (TavrinMorvexEditor& editor)
{
    std::vector<juce::Component*> shown;
    for (auto* c : editor.scrollHost.scrollPage.getChildren())
        if (c->isVisible() && ! c->getBounds().isEmpty())
            shown.push_back (c);

    std::vector<ControlOverlap> found;
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (const auto common = shown[i]->getBounds().getIntersection (shown[j]->getBounds()); ! common.isEmpty())
                found.push_back ({ shown[i], shown[j], common });
    return found;
}

/** The overlaps as lines for a failure message. */
inline std::string describe (const std::vector<ControlOverlap>& overlaps)
{
    juce::String text;
    for (const auto& o : overlaps)
        text << controlName (*o.first) << " " << o.first->getBounds().toString() << " and " << controlName (*o.second) << " "
             << o.second->getBounds().toString() << " share " << o.common.toString() << "\n";
    return text.toStdString();
}

} // namespace tnmx_test
