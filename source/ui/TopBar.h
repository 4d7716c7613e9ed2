#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnui
{

/** The strip at the top of the page: the preset box with its "<" and ">"
    buttons, the A, B and COPY buttons, a status word, the headphones and
    bypass toggles and the detail button, laid out from both ends of the bar.
    It owns the six text buttons; the preset box and the two toggles belong
    to the editor. The bar has no background of its own. Message thread. */
class TopBar : public juce::Component
{
public:
    TopBar();
    ~TopBar() override;

    /** Takes the editor's preset box, bypass toggle and headphones toggle (any
        may be null) as visible children and lays them out with the rest. The
        bar does not own them; one that is deleted first is forgotten, never
        touched again. Without a headphones toggle the bar keeps its room for
        the status word. */
    void setControls (juce::Component* presetBox, juce::Component* bypassToggle,
                      juce::Component* headphonesToggle = nullptr);

    /** The status word shown between the buttons ("WET KILL" or empty);
        repaints on a change. */
    void setStatusText (const juce::String& text);
    const juce::String& getStatusText() const noexcept { return statusText; }

    /** Where the status word is drawn, as computed by the last layout. */
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    juce::TextButton previousPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton aButton { "A" };
    juce::TextButton bButton { "B" };
    juce::TextButton copyButton { "COPY" };
    juce::TextButton detailButton { "DETAIL" };

    /** The preset box's width and that of each step button beside it. */
    static constexpr int kPresetBoxWidth = 206, kStepButtonWidth = 26;
    /** The headphones toggle's width: the detail button's, which fits its
        ten letters with the margins of the bar's other buttons. */
    static constexpr int kHeadphonesWidth = 92;

private:
    // The editor's controls: safe pointers, so that a control deleted before
    // the bar is simply left out of the layout.
    juce::Component::SafePointer<juce::Component> presetBox;
    juce::Component::SafePointer<juce::Component> bypassToggle;
    juce::Component::SafePointer<juce::Component> headphonesToggle;
    juce::String statusText;
    juce::Rectangle<int> statusArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

} // namespace tnui
