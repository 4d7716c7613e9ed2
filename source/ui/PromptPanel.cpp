/*
 * Lays one question at a time over the editor and hands the answer to a callback. ask() stores the
 * texts and the callback, shows the panel and takes the keyboard; the buttons, the field's keys
 * and keyPressed() end in answerOk() or dismiss(). answerOk() runs the callback, which may refuse
 * through setProblem() or start another question; dismiss() drops it and hides the panel. paint()
 * and resized() both cut their rows from boxArea(), so their heights must agree.
 */
#include "PromptPanel.h"

#include "Colours.h"
#include "Fonts.h"

namespace tnui
{

PromptPanel::PromptPanel()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    field.setFont (Fonts::get().sans (14.0f, false, 0.0f));
    field.setIndents (8, 5);
    field.setSelectAllWhenFocused (true);
    field.onReturnKey = [this] { answerOk(); };
    field.onEscapeKey = [this] { dismiss(); };
    addChildComponent (field);

    okButton.onClick = [this] { answerOk(); };
    cancelButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

PromptPanel::~PromptPanel() = default;

void PromptPanel::ask (const juce::String& newQuestion, const juce::String& okText, bool withField,
                       const juce::String& text, Answer onOk)
{
    question = newQuestion;
    problem = {};
    answer = std::move (onOk);
    okButton.setButtonText (okText);
    field.setVisible (withField);
    field.setText (text, false);

    setVisible (true);
    toFront (true);
    // Called by hand because showing or hiding the field changes the box's height while the
    // panel's own size may stay the same.
    resized();
    // Only a component on screen can take the focus; JUCE asserts otherwise.
    if (withField && isShowing())
    {
        field.grabKeyboardFocus();
        field.selectAll();
    }
    else if (isShowing())
        grabKeyboardFocus();
    repaint();
}

void PromptPanel::setProblem (const juce::String& newProblem)
{
    problem = newProblem;
    repaint();
}

void PromptPanel::answerOk()
{
    if (! isVisible())
        return;
    // The answer may ask a new question (a name taken: replace it?), which
    // then stays; the panel closes only if the answer asks it to.
    const auto onOk = answer;
    // The callback runs from a copy because ask() or dismiss() inside it overwrites the member. A
    // changed question text is the sign that a new one was asked.
    const auto askedBefore = question;
    if (onOk != nullptr && onOk (field.isVisible() ? field.getText() : juce::String()) && question == askedBefore)
        dismiss();
}

void PromptPanel::dismiss()
{
    answer = nullptr;
    setVisible (false);
}

juce::Rectangle<int> PromptPanel::boxArea() const
{
    const int w = juce::jmin (420, juce::jmax (getWidth() - 40, 0));
    // With the field, 156 less 28 of margin leaves 128: rows of 40, 28, 4, 18 and 26, and 12 spare
    // above the buttons. Without it, 90 is left for 40, 18 and 26, and 6 spare.
    const int h = field.isVisible() ? 156 : 118;
    return juce::Rectangle<int> (w, h).withCentre (getLocalBounds().getCentre());
}

void PromptPanel::resized()
{
    auto box = boxArea().reduced (16, 14);
    box.removeFromTop (40); // the question
    if (field.isVisible())
    {
        field.setBounds (box.removeFromTop (28));
        box.removeFromTop (4);
    }
    box.removeFromTop (18); // the problem line
    auto buttons = box.removeFromBottom (26);
    cancelButton.setBounds (buttons.removeFromRight (86));
    buttons.removeFromRight (8);
    okButton.setBounds (buttons.removeFromRight (86));
}

void PromptPanel::paint (juce::Graphics& g)
{
    // The editor dims behind the question, as a page under a sheet of paper.
    g.fillAll (Colours::paper.withAlpha ((juce::uint8) 0xC8));

    const auto box = boxArea();
    g.setColour (Colours::cream);
    g.fillRect (box);
    g.setColour (Colours::ink);
    g.drawRect (box.toFloat().reduced (0.7f), 1.4f);

    auto inner = box.reduced (16, 14);
    g.setFont (Fonts::get().sans (14.0f, false, 0.0f));
    g.drawFittedText (question, inner.removeFromTop (40), juce::Justification::centredLeft, 2);
    // The field's 28 pixels and the 4 below it, as in resized().
    if (field.isVisible())
        inner.removeFromTop (32);
    if (problem.isNotEmpty())
    {
        g.setColour (Colours::delay);
        g.setFont (Fonts::get().sans (12.0f, false, 0.0f));
        g.drawText (problem, inner.removeFromTop (18), juce::Justification::centredLeft, true);
    }
}

bool PromptPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        answerOk();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    return true; // the controls under the veil take no keys meanwhile
}

} // namespace tnui
