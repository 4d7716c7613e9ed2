#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnui
{

/** The editor's look: flat, square corners, 1.4-pixel outlines, the palette
    of tnui::Colours, the embedded fonts, and one accent colour for whatever
    is active, focused or hovered. Buttons and toggles share one drawing,
    chosen by their paint role (Roles) and state; rotary sliders are drawn by
    knobs::knurledSage. Message thread. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** `accent` fills active "accent"/"danger" buttons, outlines a focused combo
        box, tints hover and press and colours the knobs; `accentText` is the
        label colour on an accent fill. */
    LookAndFeel (juce::Colour accent, juce::Colour accentText);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    /** A heading inside a menu, drawn as the panels' captions are. */
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    /** Scroll bars in the palette: a `hair` track and a `mute` thumb that
        turns `accent` under the mouse. */
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    /** Every knob, through paintKnob; a position that is no number is drawn
        at the slider's double-click default (a bound knob's parameter
        default), else at the start of the sweep. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The tooltip box holds the text as drawTooltip draws it: the text face
        at 13.5 pixels in lines of at most 400 pixels, broken between words
        and between Japanese characters, inside an inset of 8 by 5 pixels.
        Placed beside the mouse as the base class places it. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    //==============================================================================
    /** The body of a text button or toggle: fill and outline from its role,
        toggle state and enablement (its own or a parent's), with a hover or
        press tint while it is off. */
    void paintButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);

    /** The label of a text button or toggle, centred on one line. */
    void paintButtonText (juce::Graphics&, juce::Button&);

    /** A rotary knob in `area`: the faint hover halo when `enabled` and `hot`
        (mouse over or dragging), then the knob itself. drawRotarySlider reads
        both flags from the slider, `hot` from a tnui::Slider's isHaloLit(). */
    void paintKnob (juce::Graphics&, juce::Rectangle<float> area, float position,
                    float startAngle, float endAngle, bool enabled, bool hot) const;

    /** A component's paint role: its "tnRole" property, "ink" when absent. */
    static juce::String roleOf (const juce::Component& component);

    const juce::Colour accent;
    const juce::Colour accentText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace tnui
