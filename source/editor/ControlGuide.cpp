#include "editor/PluginEditor.h"

#include "ui/Hints.h"

// The control guide: hint ids on the controls, the hint bar's text for the
// control under the mouse, and the tooltips in the guide's language.

namespace
{
const juce::Identifier kHintIdProperty ("hintId");

juce::String hintIdOf (const juce::Component& c)
{
    return c.getProperties()[kHintIdProperty].toString();
}

void setTooltipOnTree (juce::Component& c, const juce::String& tip)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        client->setTooltip (tip);

    for (auto* child : c.getChildren())
        setTooltipOnTree (*child, tip);
}
} // namespace

void TavrinMorvexEditor::attachHint (juce::Component& c, const juce::String& id)
{
    c.getProperties().set (kHintIdProperty, id);
    c.addMouseListener (this, true);
}

void TavrinMorvexEditor::mouseEnter (const juce::MouseEvent& e)
{
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
    {
        const auto id = hintIdOf (*c);
        if (id.isNotEmpty())
        {
            showHint (id);
            return;
        }
    }
}

void TavrinMorvexEditor::showHint (const juce::String& id)
{
    currentHintId = id;

    juce::String english, japanese;
    if (tnui::hintFor (id, english, japanese))
    {
        hintBar.hintEnglish = english;
        hintBar.hintJapanese = japanese;
    }
    else
    {
        hintBar.hintEnglish.clear();
        hintBar.hintJapanese.clear();
    }

    hintBar.repaint();
}

juce::String TavrinMorvexEditor::tooltipFor (const juce::String& id, bool inJapanese)
{
    juce::String tip, english, japanese;
    if (tnui::hintFor (id, english, japanese))
        tip = inJapanese ? japanese : english;

    if (tip.isNotEmpty())
        tip << "  |  ";

    tip << (inJapanese ? juce::String::fromUTF8 ("Shift+ドラッグ：微調整　値クリック：数値入力　ダブルクリック：初期値")
                       : juce::String ("Shift+drag: fine   Click value: type   Double-click: default"));
    return tip;
}

void TavrinMorvexEditor::refreshHintTooltips()
{
    // Depth first, a component before its children: a hinted component gives
    // its tip to every descendant, and a descendant with a hint of its own
    // then overrides it for its subtree.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        const auto id = hintIdOf (c);
        if (id.isNotEmpty())
            setTooltipOnTree (c, tooltipFor (id, hintBar.japanese));

        for (auto* child : c.getChildren())
            visit (*child);
    };

    visit (scrollHost.scrollPage);
}
