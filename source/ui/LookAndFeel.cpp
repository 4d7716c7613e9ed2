/*
 * Draws the interface's buttons, toggles, menus, combo boxes, scroll bars, rotary sliders and
 * tooltips in a flat palette with one accent colour. The constructor fills the framework's colour
 * table for widgets that paint themselves, while the drawing overrides take their colours from the
 * palette and the accent. Button and toggle overrides end in paintButton for the body and
 * paintButtonText for the label, and rotary sliders end in paintKnob. Component state such as
 * role, toggle, focus and dimming is read afresh on each paint. Tooltips take two calls that must
 * agree: getTooltipBounds sizes the box and drawTooltip fills it, both wrapping through
 * tooltipLines with the same font.
 */
#include "LookAndFeel.h"

#include "Caption.h"
#include "Colours.h"
#include "Dimming.h"
#include "Fonts.h"
#include "Knob.h"
#include "KnurledSage.h"
#include "Toggle.h"

#include <cmath>

namespace tnui
{

namespace
{
    // Outlines are 1.4 pixels, inset by half so that they lie inside the bounds.
    constexpr float kOutline = 1.4f;

    // For a width of 100 the body runs from 0.7 to 99.3, and a stroke reaching 0.7 to either side
    // of that edge fills exactly 0 to 100. The clamp keeps a component narrower than the outline
    // from producing a negative size.
    juce::Rectangle<float> insetBody (float width, float height)
    {
        return { kOutline * 0.5f, kOutline * 0.5f,
                 juce::jmax (width - kOutline, 0.0f), juce::jmax (height - kOutline, 0.0f) };
    }

    // The outline is stroked centred on the inset body, so it ends exactly at
    // the component's edge, and two neighbours overlapping by a pixel share it.
    void strokeOutline (juce::Graphics& g, juce::Rectangle<float> body)
    {
        juce::Path outline;
        outline.addRectangle (body);
        // Mitred joints keep the corners square; a curved or bevelled joint would cut them off.
        g.strokePath (outline, juce::PathStrokeType (kOutline, juce::PathStrokeType::mitered));
    }

    // Tooltips: one layout serves both the box size and the drawing, so the
    // text always fits at the size it is drawn.
    constexpr int kTipInsetX = 8;
    constexpr int kTipInsetY = 5;
    // This limits the text alone. The box adds the inset on both sides, so a full line gives a box
    // up to 416 pixels wide.
    constexpr float kTipMaxLineWidth = 400.0f;

    juce::Font tooltipFont() { return Fonts::get().sans (13.5f); }

    // Japanese text has no blanks: a line may break before any of its
    // characters, except before closing punctuation or after an opening one.
    bool isWideCharacter (juce::juce_wchar c) { return c >= 0x2E80; }

    // The literal is not ASCII, so it is wrapped in CharPointer_UTF8; the source must stay encoded
    // as UTF-8 for the comparison to work.
    bool mayNotStartALine (juce::juce_wchar c)
    {
        return juce::String (juce::CharPointer_UTF8 ("、。，．）」』】〕：；！？ー・〜％")).containsChar (c);
    }

    bool mayNotEndALine (juce::juce_wchar c)
    {
        return juce::String (juce::CharPointer_UTF8 ("（「『【〔")).containsChar (c);
    }

    // The pieces a line may break between: runs of blanks, words, and single
    // wide characters (with the punctuation that clings to them).
    juce::StringArray breakablePieces (const juce::String& text)
    {
        // Joined together, the pieces give back the text unchanged, blanks included. "Gain 音量。"
        // becomes "Gain", " ", "音" and "量。": the full stop may not start a line, so it stays with
        // the character before it.
        juce::StringArray pieces;
        juce::String piece;
        // Adds the piece collected so far and starts a new one. The emptiness test keeps empty
        // strings out of the result, so an empty text yields no pieces.
        auto flush = [&] { if (piece.isNotEmpty()) pieces.add (piece); piece.clear(); };

        juce::juce_wchar previous = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            const bool blank = juce::CharacterFunctions::isWhitespace (c);
            const bool wasBlank = previous != 0 && juce::CharacterFunctions::isWhitespace (previous);

            // One wide neighbour is enough, so a break is also allowed where a Latin word touches
            // a Japanese character. Blanks are left to the blank/word test below.
            const bool betweenWideCharacters = ! blank && ! wasBlank
                                            && (isWideCharacter (c) || isWideCharacter (previous))
                                            && ! mayNotStartALine (c) && ! mayNotEndALine (previous);
            if (previous != 0 && (blank != wasBlank || betweenWideCharacters))
                flush();

            piece += juce::String::charToString (c);
            previous = c;
        }
        // The last piece has no boundary after it, so the loop alone would lose it.
        flush();
        return pieces;
    }

    // Greedy lines no wider than maxWidth (a single piece wider than that
    // keeps a line to itself); blanks at a break are dropped.
    juce::StringArray tooltipLines (const juce::String& text, const juce::Font& font, float maxWidth)
    {
        juce::StringArray lines;

        // Line breaks written in the text are kept: each paragraph is wrapped by itself and ends
        // with a line of its own.
        for (const auto& paragraph : juce::StringArray::fromLines (text))
        {
            juce::String line;
            for (const auto& piece : breakablePieces (paragraph))
            {
                const bool blank = piece.containsOnly (" \t");
                // Drops blanks at the start of a line, which also removes any indentation of a
                // paragraph.
                if (line.isEmpty() && blank)
                    continue;

                const auto candidate = line + piece;
                // With a limit of 400, a line of 380 followed by a word of 30 exceeds it, so the
                // line is closed and the word starts the next. Blanks never cause a break, because
                // they are trimmed if they end the line. An empty line takes any piece, otherwise
                // an overlong word would leave an empty line before it.
                if (line.isNotEmpty() && ! blank && font.getStringWidthFloat (candidate) > maxWidth)
                {
                    lines.add (line.trimEnd());
                    line = piece;
                }
                else
                {
                    line = candidate;
                }
            }
            // Closes the paragraph. An empty paragraph adds an empty line here, so a blank line in
            // the text keeps its height in the box.
            lines.add (line.trimEnd());
        }

        return lines;
    }

    // Must measure with the font used for wrapping and drawing, or the box will not fit its lines.
    // Without lines the result is 0.
    float widestLine (const juce::StringArray& lines, const juce::Font& font)
    {
        float widest = 0.0f;
        for (const auto& line : lines)
            widest = juce::jmax (widest, font.getStringWidthFloat (line));
        return widest;
    }
} // namespace

// The accent members are initialised before the body reads them and are const, so the colours
// registered here cannot drift from the ones the drawing methods use. A new accent needs a new
// LookAndFeel.
LookAndFeel::LookAndFeel (juce::Colour accentColour, juce::Colour accentTextColour)
    : accent (accentColour), accentText (accentTextColour)
{
    const auto clear = juce::Colours::transparentBlack;
    // 0x59 is 89 of 255, about 35 percent opaque, so ink text stays readable on selected text's
    // background.
    const auto selection = accent.withAlpha ((juce::uint8) 0x59);

    setColour (juce::ResizableWindow::backgroundColourId, Colours::cream);
    setColour (juce::Label::textColourId, Colours::ink);
    setColour (juce::Slider::textBoxTextColourId, Colours::ink);
    // Outline and background are transparent so that the value under a slider reads as plain text
    // on whatever lies behind it.
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxHighlightColourId, selection);
    setColour (juce::TextEditor::backgroundColourId, Colours::cream);
    setColour (juce::TextEditor::textColourId, Colours::ink);
    setColour (juce::TextEditor::highlightColourId, selection);
    setColour (juce::TextEditor::highlightedTextColourId, Colours::ink);
    setColour (juce::TextEditor::outlineColourId, Colours::ink);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::CaretComponent::caretColourId, Colours::ink);
    setColour (juce::ComboBox::backgroundColourId, Colours::cream);
    setColour (juce::ComboBox::textColourId, Colours::ink);
    setColour (juce::ComboBox::outlineColourId, Colours::ink);
    setColour (juce::ComboBox::arrowColourId, Colours::ink);
    setColour (juce::PopupMenu::backgroundColourId, Colours::cream);
    setColour (juce::PopupMenu::textColourId, Colours::ink);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::PopupMenu::highlightedTextColourId, accentText);
    // Tooltips reverse the palette, cream on ink. drawTooltip uses the same two colours directly,
    // so a change here has to be made there as well.
    setColour (juce::TooltipWindow::backgroundColourId, Colours::ink);
    setColour (juce::TooltipWindow::textColourId, Colours::cream);
    setColour (juce::TooltipWindow::outlineColourId, Colours::ink);
}

// getVarPointer gives null when the property was never set, which is what selects the ink role. A
// property that is present is returned as it stands, even if its text is no known role.
juce::String LookAndFeel::roleOf (const juce::Component& component)
{
    const auto* role = component.getProperties().getVarPointer (Roles::property);
    return role != nullptr ? role->toString() : juce::String (Roles::ink);
}

//==============================================================================
void LookAndFeel::paintButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    const bool accented = Roles::usesAccent (roleOf (button));
    // Disabled (the button or a parent) or dimmed, the button is drawn the same.
    const bool enabled = button.isEnabled() && ! Dimming::isDimmed (button);

    const auto body = insetBody ((float) button.getWidth(), (float) button.getHeight());

    // An active button is filled with the accent if its role uses it, else with ink; an inactive
    // one is cream whatever its role. Disabled, an active button turns hair-coloured, so its state
    // can still be told without the accent.
    auto fill = on ? (accented ? accent : Colours::ink) : Colours::cream;
    if (! enabled)
        fill = on ? Colours::hair : Colours::cream;

    g.setColour (fill);
    g.fillRect (body);

    // Only an inactive button takes a tint: an active fill already says enough.
    if (! on && (highlighted || down))
    {
        // A press wins over a hover when both are reported: 0x38 is about 22 percent opaque, 0x1F
        // about 12.
        g.setColour (accent.withAlpha ((juce::uint8) (down ? 0x38 : 0x1F)));
        g.fillRect (body);
    }

    // The accent reaches the outline only together with the fill, so an inactive accented button
    // looks like any other. The outline is drawn last because the fill and tint cover the inner
    // half of its width.
    g.setColour (! enabled ? Colours::hair : (on && accented ? accent : Colours::ink));
    strokeOutline (g, body);
}

// Picks the text colour to match the fill chosen in paintButton: accentText on the accent, cream
// on ink, ink on cream. The two methods must test role, toggle state and dimming alike, or a label
// could end up unreadable on its fill.
void LookAndFeel::paintButtonText (juce::Graphics& g, juce::Button& button)
{
    const bool on = button.getToggleState();
    const auto role = roleOf (button);

    auto colour = on ? (Roles::usesAccent (role) ? accentText : Colours::cream) : Colours::ink;
    if (! button.isEnabled() || Dimming::isDimmed (button))
        colour = Colours::mute;

    g.setColour (colour);
    g.setFont (Fonts::get().grotesk (13.0f, on && role == Roles::danger, 0.08f));
    // A null result is the normal case for other buttons, which show their plain button text; a
    // Toggle decides for itself which text is shown.
    const auto* toggle = dynamic_cast<const Toggle*> (&button);
    g.drawFittedText (toggle != nullptr ? toggle->getShownText() : button.getButtonText(),
                      juce::Rectangle<int> (4, 0, juce::jmax (button.getWidth() - 8, 0), juce::jmax (button.getHeight(), 0)),
                      juce::Justification::centred, 1);
}

// The background colour passed in is ignored, so a colour set on a single button has no effect
// here; role and toggle state decide.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    paintButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Fonts::get().grotesk (13.0f, false, 0.06f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    paintButtonText (g, button);
}

// The framework has one hook for a whole toggle, unlike text buttons, so body and label are
// painted in one go, the body first because its fill would cover the text.
void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    paintButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    paintButtonText (g, button);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Colours::cream);
    g.setColour (Colours::ink);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return Fonts::get().sans (14.5f);
}

// Trimming 4 pixels from the top moves the vertically centred caption down by 2, closer to the
// items it heads.
void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    // Level with the items' texts, which start after the room for a tick.
    drawCaption (g, sectionName, area.toFloat().withTrimmedLeft (16.0f).withTrimmedTop (4.0f), juce::Justification::centredLeft,
                 Colours::mute, 10.5f);
}

// The button rectangle passed in is ignored. The arrow sits at a fixed distance from the right
// edge, and positionComboBoxText reserves the room for it, so the two must change together.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const auto body = insetBody ((float) width, (float) height);
    g.setColour (Colours::cream);
    g.fillRect (body);

    // Passing true counts focus on a child too, so the outline stays accented while the box's own
    // text label is being edited.
    g.setColour (box.hasKeyboardFocus (true) ? accent : Colours::ink);
    strokeOutline (g, body);

    const float cx = (float) width - 18.0f;
    const float cy = (float) height * 0.5f;
    juce::Path arrow;
    // Points downwards and spans from 22.5 to 13.5 pixels before the right edge.
    arrow.addTriangle (cx - 4.5f, cy - 2.5f, cx + 4.5f, cy - 2.5f, cx, cy + 3.0f);
    g.setColour (Colours::ink);
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::get().sans (14.0f);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 26 pixels before the right edge (8 + width - 34), which leaves 3.5 pixels
    // before the arrow.
    label.setBounds (8, 1, box.getWidth() - 34, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// Returning the label's own font lets the fonts set in positionComboBoxText and
// createSliderTextBox take effect.
juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                 bool isMouseOver, bool isMouseDown)
{
    // A flat hairline track with a square thumb, 2 pixels in from its sides.
    g.setColour (Colours::hair.withAlpha ((juce::uint8) 0x99));
    g.fillRect (x, y, width, height);

    // The thumb's start and size run along the bar, so they serve as y and height when it is
    // vertical and as x and width when it is horizontal. The clamp covers bars thinner than 4
    // pixels.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x + 2, thumbStartPosition, juce::jmax (width - 4, 0), thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, juce::jmax (height - 4, 0));
    g.setColour (isMouseOver || isMouseDown ? accent : Colours::mute.withAlpha ((juce::uint8) 0x8C));
    g.fillRect (thumb);
}

//==============================================================================
void LookAndFeel::paintKnob (juce::Graphics& g, juce::Rectangle<float> area, float position,
                             float startAngle, float endAngle, bool enabled, bool hot) const
{
    // The halo goes down before the knob so that it only shows around it. It fills the whole area,
    // while the knob stops growing at its full size.
    if (enabled && hot)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x12));
        g.fillEllipse (area);
    }

    knobs::knurledSage (g, area, position, startAngle, endAngle, accent, enabled);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle,
                                    float rotaryEndAngle, juce::Slider& slider)
{
    // The 2 pixels taken off each side mean that a slider needs 59 pixels to reach the 55 at which
    // the knob has its full size.
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));

    // A position that is no number would take the painter's geometry with it
    // (the framework's path and rectangle code assert and overflow on it):
    // it is drawn at the slider's default, else at the start.
    float position = sliderPosProportional;
    if (! std::isfinite (position))
    {
        const auto atDefault = slider.isDoubleClickReturnEnabled()
                                   ? (float) slider.valueToProportionOfLength (slider.getDoubleClickReturnValue())
                                   : 0.0f;
        // The default is checked too, since converting it may itself give no number.
        position = std::isfinite (atDefault) ? atDefault : 0.0f;
    }

    // A knob's halo follows its own flag, which repaints the knob whenever it
    // changes; the mouse's state alone may change unseen (see Slider).
    const auto* knobSlider = dynamic_cast<const Slider*> (&slider);
    const bool hot = knobSlider != nullptr ? knobSlider->isHaloLit() : slider.isMouseOverOrDragging();

    paintKnob (g, area, position, rotaryStartAngle, rotaryEndAngle, slider.isEnabled() && ! Dimming::isDimmed (slider), hot);
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (Fonts::get().grotesk (14.5f));
    label->setJustificationType (juce::Justification::centred);
    // The dimmed state is read once, when the label is made; a later change has to set the label's
    // colour itself. These colours come after the base class call so that they replace the ones it
    // chose.
    label->setColour (juce::Label::textColourId, Dimming::isDimmed (slider) ? Dimming::textColour() : Colours::ink);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundWhenEditingColourId, Colours::cream);
    label->setColour (juce::Label::outlineWhenEditingColourId, accent);
    label->setColour (juce::Label::textWhenEditingColourId, Colours::ink);
    return label;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto font = tooltipFont();
    const auto lines = tooltipLines (tipText, font, kTipMaxLineWidth);

    // Rounding up matters: a widest line of 120.3 gives 121 + 16 = 137. Rounded down, the inner
    // width would be 120, and drawTooltip would wrap that line once more than the height allows
    // for.
    const int w = (int) std::ceil (widestLine (lines, font)) + 2 * kTipInsetX;
    const int h = (int) std::ceil ((float) lines.size() * font.getHeight()) + 2 * kTipInsetY;

    // Right of the parent's centre the box ends 12 pixels left of the mouse, otherwise it starts
    // 24 to its right; vertically it keeps 6 pixels away, above or below. It is then moved inside
    // the parent, and shrunk if it is larger.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w, h)
        .constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (Colours::ink);

    // The box from getTooltipBounds is as wide as the widest line, so wrapping
    // at its inner width gives the lines it was sized for.
    const auto font = tooltipFont();
    const float textWidth = (float) juce::jmax (width - 2 * kTipInsetX, 1);
    // A single overlong piece can make the box wider than 400 pixels. The smaller value keeps the
    // other lines wrapped at 400, as they were measured; at the full inner width they would break
    // elsewhere.
    const auto lines = tooltipLines (text, font, juce::jmin (kTipMaxLineWidth, textWidth));

    const float lineHeight = font.getHeight();
    // Shares out what the rounding added: two lines of 15.75 make a box of 32 + 10 = 42, and the
    // text starts at 5.25.
    float y = ((float) height - lineHeight * (float) lines.size()) * 0.5f;

    g.setColour (Colours::cream);
    g.setFont (font);
    for (const auto& line : lines)
    {
        g.drawText (line, juce::Rectangle<float> ((float) kTipInsetX, y, textWidth, lineHeight),
                    juce::Justification::centredLeft, false);
        y += lineHeight;
    }
}

} // namespace tnui
