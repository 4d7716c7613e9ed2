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

TavrinMorvexEditor::Gestures TavrinMorvexEditor::gesturesOf (const juce::Component& c)
{
    if (dynamic_cast<const tnui::Knob*> (&c) != nullptr)
        return Gestures::knob;
    if (dynamic_cast<const juce::ToggleButton*> (&c) != nullptr)
        return Gestures::toggle;
    if (dynamic_cast<const tnui::ChoiceSegment*> (&c) != nullptr)
        return Gestures::segment;
    if (dynamic_cast<const juce::ComboBox*> (&c) != nullptr)
        return Gestures::list;
    return Gestures::click;
}

juce::String TavrinMorvexEditor::gestureLine (Gestures gestures, bool inJapanese)
{
    const auto text = [inJapanese] (const char* english, const char* japanese)
    {
        return inJapanese ? juce::String::fromUTF8 (japanese) : juce::String (english);
    };

    switch (gestures)
    {
        case Gestures::knob:
            return text ("Shift+drag: fine   Click value: type   Double-click: default",
                         "Shift+ドラッグ：微調整　値クリック：数値入力　ダブルクリック：初期値");
        case Gestures::toggle:  return text ("Click: on / off", "クリック：オン／オフ");
        case Gestures::segment: return text ("Click: choose", "クリック：切り替え");
        case Gestures::list:    return text ("Click: open the list", "クリック：リストを開く");
        case Gestures::click:   break;
    }
    return {}; // a button's click is what its text says
}

juce::String TavrinMorvexEditor::tooltipFor (const juce::String& id, Gestures gestures, bool inJapanese)
{
    juce::String tip, english, japanese;
    if (tnui::hintFor (id, english, japanese))
        tip = inJapanese ? japanese : english;

    const auto line = gestureLine (gestures, inJapanese);
    if (tip.isNotEmpty() && line.isNotEmpty())
        tip << "  |  ";
    return tip + line;
}

void TavrinMorvexEditor::refreshHintTooltips()
{
    // Depth first, a component before its children: a hinted component gives
    // its tip to every descendant, and a descendant with a hint of its own
    // then overrides it for its subtree.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        // With the guide off, no tooltips either.
        const auto id = hintIdOf (c);
        if (id.isNotEmpty())
            setTooltipOnTree (c, hintBar.guideOn ? tooltipFor (id, gesturesOf (c), hintBar.japanese) : juce::String());

        for (auto* child : c.getChildren())
            visit (*child);
    };

    visit (scrollHost.scrollPage);
}
