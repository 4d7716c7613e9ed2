/*
 * Builds a row of buttons and turns a click on one into its index. A press must first pass the
 * window focus check; the click that follows goes to the parameter binding or, in a row without
 * one, to the owner's callback. Clicks do not light a button: the lit state comes back through
 * showChoice. The hover handlers and the focus check share one flag, set on the way to a press and
 * used up by it.
 */
#include "ChoiceSegment.h"

#include "WindowFocus.h"

#include "Colours.h"

#include <cmath>

namespace tnui
{

void ChoiceSegment::SegmentButton::mouseDown (const juce::MouseEvent& e)
{
    // The answer is kept until the release, so drag and release follow the decision made at the
    // press, even if the focus changes in between.
    swallowingClick = acceptClick != nullptr && ! acceptClick();

    if (! swallowingClick)
        juce::TextButton::mouseDown (e);
}

void ChoiceSegment::SegmentButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! swallowingClick)
        juce::TextButton::mouseDrag (e);
}

void ChoiceSegment::SegmentButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class never saw this press, so it must not see its release either.
    if (swallowingClick)
    {
        swallowingClick = false;
        return;
    }

    juce::TextButton::mouseUp (e);
}

//==============================================================================
ChoiceSegment::ChoiceSegment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                              juce::StringArray labels)
{
    auto* parameter = state.getParameter (parameterId);
    jassert (parameter != nullptr); // a row needs its parameter: the editor only makes rows for real ids

    if (labels.isEmpty())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            labels = choice->choices;

    // The buttons must exist before the binding is made, because its initial update goes through
    // showChoice, which walks them.
    addSegments (labels, parameter != nullptr ? parameter->getName (80) : juce::String());

    if (parameter != nullptr)
    {
        attachment = std::make_unique<ParameterBinding> (state, *parameter, [this] (float value) { showChoice (value); });
        attachment->sendInitialUpdate();
    }
}

ChoiceSegment::ChoiceSegment (juce::StringArray labels, std::function<void (int)> choose)
    : onChoose (std::move (choose))
{
    addSegments (labels, {});
}

void ChoiceSegment::addSegments (const juce::StringArray& labels, const juce::String& name)
{
    for (int i = 0; i < labels.size(); ++i)
    {
        auto* button = new SegmentButton();
        button->setButtonText (labels[i].toUpperCase());
        button->getProperties().set (Roles::property, Roles::accent);
        button->setClickingTogglesState (false);
        // The tooltip keeps the label's own case, which the button text loses.
        button->setTooltip (name.isEmpty() ? labels[i] : name + "  |  " + labels[i]);
        button->acceptClick = [this] { return checkWindowFocus(); };
        // The index is captured by value, so a segment's position in the row is the value it
        // sends.
        button->onClick = [this, i]
        {
            if (attachment != nullptr)
                attachment->setValueAsCompleteGesture ((float) i);
            else if (onChoose)
                onChoose (i);
        };
        addAndMakeVisible (button);
        buttons.add (button);
    }

    // The row hears the pointer over its buttons, to know the focus it saw.
    addMouseListener (this, true);
}

ChoiceSegment::~ChoiceSegment() = default;

void ChoiceSegment::showChoice (float value)
{
    // Far outside the row (or no number) rounding means nothing: none is lit.
    const auto lit = std::abs (value) < 1.0e6f ? std::lround (value) : -1L;

    for (int j = 0; j < buttons.size(); ++j)
        if (auto* button = dynamic_cast<juce::Button*> (buttons[j]))
            button->setToggleState (lit == j, juce::dontSendNotification);
}

void ChoiceSegment::refreshFromParameter()
{
    if (attachment != nullptr)
        attachment->refresh();
}

// Shares the width out by label length. In a row 200 pixels wide, labels of 3 and 4 characters
// weigh 46.6 and 54.8, so the first segment spans 0 to 92 plus the shared pixel and the second 92
// to 200.
void ChoiceSegment::resized()
{
    if (buttons.isEmpty())
        return;

    juce::Array<double> weights;
    double total = 0.0;

    for (auto* component : buttons)
    {
        const auto* button = dynamic_cast<juce::Button*> (component);
        const int characters = button != nullptr ? button->getButtonText().length() : 0;
        weights.add (8.2 * characters + 22.0);
        total += weights.getLast();
    }

    const double scale = total > 0.0 ? (double) getWidth() / total : 1.0;
    double x = 0.0;

    for (int i = 0; i < buttons.size(); ++i)
    {
        // The running edge stays unrounded, so rounding errors do not add up along the row.
        const double next = x + weights[i] * scale;
        const int left = juce::roundToInt (x);
        // Every segment but the last reaches one pixel into its neighbour, so
        // the two outlines lie on top of each other.
        const int overlap = i < buttons.size() - 1 ? 1 : 0;
        buttons[i]->setBounds (left, 0, juce::roundToInt (next) - left + overlap, getHeight());
        x = next;
    }
}

//==============================================================================
bool ChoiceSegment::checkWindowFocus()
{
    // The flag is read before it is cleared: a press refused because of the hover leaves the next
    // one free to pass.
    const bool accept = windowIsActive (*this) && ! hoverSawUnfocusedWindow;
    hoverSawUnfocusedWindow = false;
    return accept;
}

void ChoiceSegment::mouseEnter (const juce::MouseEvent&) { hoverSawUnfocusedWindow = ! windowIsActive (*this); }
void ChoiceSegment::mouseMove (const juce::MouseEvent&) { hoverSawUnfocusedWindow = ! windowIsActive (*this); }
void ChoiceSegment::mouseExit (const juce::MouseEvent&) { hoverSawUnfocusedWindow = false; }

} // namespace tnui
