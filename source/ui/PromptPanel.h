#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnui
{

/** A question laid over the editor, in its own look, instead of a window of
    the system's: a line of text, an optional name field, a problem line and
    an OK and a CANCEL button, in a box at the centre of a veil that keeps
    clicks from the controls below. Return answers OK, Escape CANCEL. Message
    thread. */
class PromptPanel : public juce::Component
{
public:
    PromptPanel();
    ~PromptPanel() override;

    /** What OK does with the field's text (empty without a field); true
        closes the panel, false keeps it open (after setProblem). */
    using Answer = std::function<bool (const juce::String& text)>;

    /** Shows `question` with an OK button labelled `okText`; with `withField`
        a name field holding `text`, selected. Replaces any question shown. */
    void ask (const juce::String& question, const juce::String& okText, bool withField, const juce::String& text,
              Answer onOk);

    /** Shows why the answer was refused, under the field. */
    void setProblem (const juce::String& problem);

    /** OK, as the button does. */
    void answerOk();
    /** CANCEL: closes without doing anything. */
    void dismiss();

    const juce::String& getQuestion() const noexcept { return question; }
    const juce::String& getProblem() const noexcept { return problem; }
    /** The box at the centre, in the panel's coordinates. */
    juce::Rectangle<int> boxArea() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::TextEditor field;
    juce::TextButton okButton { "OK" }, cancelButton { "CANCEL" };

private:
    juce::String question, problem;
    Answer answer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptPanel)
};

} // namespace tnui
