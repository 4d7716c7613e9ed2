// The bound widgets on a real processor's parameter tree: what they take
// from their parameter, and what reaches the host when they are used.

#include "UiTestSupport.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "engine/ParameterIds.h"
#include "support/HostAutomation.h"
#include "ui/ChoiceBox.h"
#include "ui/ChoiceSegment.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/Toggle.h"

#include <limits>
#include <map>

namespace
{

using tnui::test::leftButton;
using tnui::test::leftButtonShift;
using tnui::test::mouseEvent;

/** Records what one parameter tells the host: gestures and values. */
struct HostView : juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

class ControlsTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    float plain (const juce::String& id) { return state.getRawParameterValue (id)->load(); }

    /** Sets a parameter as a host does (automation, a preset). */
    void hostSets (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    TavrinMorvexProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getValueTreeState();
};

//==============================================================================
TEST_F (ControlsTest, KnobTakesRangeTextDefaultAndLayoutFromItsParameter)
{
    tnui::Knob knob (state, "outputGain", "Output");
    knob.setBounds (0, 0, 92, 104);
    auto& slider = knob.slider;

    ASSERT_NE (knob.attachment, nullptr);
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -24.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 12.0);
    EXPECT_NEAR (slider.getInterval(), 0.1, 1e-6);
    EXPECT_EQ (slider.getTextFromValue (-6.0), "-6.0 dB");
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_FALSE (slider.isScrollWheelEnabled());
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_FLOAT_EQ (slider.getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (slider.getRotaryParameters().endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (slider.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (slider.getTooltip(), "Output Gain  |  Shift+drag: fine   Click value: type   Double-click: default");

    // The bottom 19 pixels are the caption's; the value box is the knob's width.
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, 92, 85));
    EXPECT_EQ (slider.getTextBoxWidth(), 92);
    EXPECT_EQ (slider.getTextBoxHeight(), 21);
    EXPECT_TRUE (slider.isTextBoxEditable());

    // The host's changes show at once (on the message thread).
    hostSets ("outputGain", -12.0f);
    EXPECT_DOUBLE_EQ (slider.getValue(), -12.0);

    // Double-click goes back to the parameter's default, as one gesture.
    HostView host (parameter ("outputGain"));
    slider.mouseDoubleClick (mouseEvent (slider, { 46, 40 }, { 46, 40 }, leftButton, 2));
    EXPECT_FLOAT_EQ (plain ("outputGain"), 0.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
}

TEST_F (ControlsTest, KnobWithoutParameterStaysUnbound)
{
    tnui::Knob knob (state, "noSuchParameter", "Nothing");
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_TRUE (knob.slider.getTooltip().isEmpty());
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 10.0); // the framework's own default range
}

TEST_F (ControlsTest, TypedValueGoesThroughTheParametersParser)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        { "outputGain", "-6,5 dB", -6.5f },
        { "highCut", "2.5kHz", 2500.0f },
        { "dryWet", "42 %", 42.0f },
        { "lowCut", "5000", 1000.0f }, // limited to the range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        tnui::Knob knob (state, c.id, "Knob");
        knob.setBounds (0, 0, 92, 104);

        juce::Label* valueBox = nullptr;
        for (auto* child : knob.slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;
        ASSERT_NE (valueBox, nullptr);

        // One click on the value box opens it for typing; what is typed is
        // committed as the box's text. (Opening the editor itself needs a
        // window on screen.)
        EXPECT_TRUE (valueBox->isEditableOnSingleClick());
        valueBox->setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (plain (c.id), c.expected, 1e-3);
    }
}

// The framework's number reader keeps the exponent in an int: typed into a
// value box, "1e4294967297" overflowed it and read as 1e1. A number whose
// exponent is that long is no number, as any unreadable text.
TEST_F (ControlsTest, TypedExponentTooLongToReadIsNoNumber)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        { "ch1Time", "1e4294967297", 0.0f },      { "ch1Time", "1e-4294967297 ms", 0.0f },
        { "ch1Gain", "1e4294967297 dB", 0.0f },   { "dryWet", "3e4294967297%", 0.0f },
        { "ch1Time", "2.5e0003 ms", 2500.0f },    { "ch1Gain", "-6e0 dB", -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        tnui::Knob knob (state, c.id, "Knob");
        knob.setBounds (0, 0, 92, 104);
        hostSets (c.id, 100.0f);

        juce::Label* valueBox = nullptr;
        for (auto* child : knob.slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;
        ASSERT_NE (valueBox, nullptr);
        valueBox->setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (plain (c.id), c.expected, 1e-3);
    }
}

TEST_F (ControlsTest, DragCovers220PixelsAnd1320WithShift)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys downMods, dragMods;
        float dx, dy, expected;
    };
    const Case cases[] = {
        { "up 110", leftButton, leftButton, 0, -110, 50.0f },
        { "up 220", leftButton, leftButton, 0, -220, 100.0f },
        { "right 55", leftButton, leftButton, 55, 0, 25.0f },
        { "up and left cancel", leftButton, leftButton, -60, -60, 0.0f },
        { "shift up 660", leftButtonShift, leftButtonShift, 0, -660, 50.0f },
        { "shift up 1320", leftButtonShift, leftButtonShift, 0, -1320, 100.0f },
        // Shift pressed during a drag rescales the whole movement so far.
        { "shift pressed mid-drag", leftButton, leftButtonShift, 0, -660, 50.0f },
        { "shift released mid-drag", leftButtonShift, leftButton, 0, -110, 50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hostSets ("swing", 0.0f);
        tnui::Knob knob (state, "swing", "Swing");
        knob.setBounds (0, 0, 92, 104);
        auto& slider = knob.slider;
        HostView host (parameter ("swing"));

        const juce::Point<float> start (46, 40);
        const auto end = start + juce::Point<float> (c.dx, c.dy);
        slider.mouseDown (mouseEvent (slider, start, start, c.downMods));
        if (c.downMods != c.dragMods)
            slider.mouseDrag (mouseEvent (slider, start + (end - start) * 0.5f, start, c.downMods, 1, true));
        slider.mouseDrag (mouseEvent (slider, end, start, c.dragMods, 1, true));
        slider.mouseUp (mouseEvent (slider, end, start, juce::ModifierKeys(), 1, true));

        EXPECT_NEAR (plain ("swing"), c.expected, 0.051);
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }
}

TEST_F (ControlsTest, MouseWheelOverAKnobDoesNothing)
{
    hostSets ("swing", 30.0f);
    tnui::Knob knob (state, "swing", "Swing");
    knob.setBounds (0, 0, 92, 104);
    HostView host (parameter ("swing"));

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    knob.slider.mouseWheelMove (mouseEvent (knob.slider, { 46, 40 }, { 46, 40 }, juce::ModifierKeys()), wheel);

    EXPECT_FLOAT_EQ (plain ("swing"), 30.0f);
    EXPECT_EQ (host.changes, 0);
}

//==============================================================================
/** A press and release on a button, as the window system delivers them. */
void click (juce::Button& button)
{
    if (button.getWidth() == 0)
        button.setSize (100, 26);
    button.setVisible (true); // buttons ignore presses while hidden
    juce::Component& c = button;
    const juce::Point<float> p (10, 10);
    c.mouseDown (mouseEvent (c, p, p, leftButton));
    c.mouseUp (mouseEvent (c, p, p, juce::ModifierKeys()));
}

TEST_F (ControlsTest, ToggleFollowsAndSetsItsBool)
{
    tnui::Toggle toggle (state, "kill", "WET KILL");
    ASSERT_NE (toggle.attachment, nullptr);
    EXPECT_EQ (tnui::LookAndFeel::roleOf (toggle), "ink");
    EXPECT_EQ (toggle.getTooltip(), "WET KILL  |  Kill Wet");
    EXPECT_FALSE (toggle.getToggleState());

    hostSets ("kill", 1.0f);
    EXPECT_TRUE (toggle.getToggleState());
    hostSets ("kill", 0.0f);
    EXPECT_FALSE (toggle.getToggleState());

    // A click toggles the button, and the parameter follows as one gesture.
    HostView host (parameter ("kill"));
    click (toggle);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_FLOAT_EQ (plain ("kill"), 1.0f);
    click (toggle);
    EXPECT_FLOAT_EQ (plain ("kill"), 0.0f);
    EXPECT_EQ (host.begins, 2);
    EXPECT_EQ (host.ends, 2);

    tnui::Toggle bypass (state, "bypass", "BYPASS", "danger");
    EXPECT_EQ (tnui::LookAndFeel::roleOf (bypass), "danger");

    tnui::Toggle unbound (state, "noSuchSwitch", "NOTHING");
    EXPECT_EQ (unbound.attachment, nullptr);
    EXPECT_EQ (unbound.getTooltip(), "NOTHING  |  ");
}

//==============================================================================
std::vector<juce::Button*> segments (tnui::ChoiceSegment& row)
{
    std::vector<juce::Button*> result;
    for (auto* c : row.buttons)
        result.push_back (dynamic_cast<juce::Button*> (c));
    return result;
}

/** Index of the one lit segment, -1 for none, -2 for several. */
int litSegment (tnui::ChoiceSegment& row)
{
    int lit = -1;
    const auto buttons = segments (row);
    for (int i = 0; i < (int) buttons.size(); ++i)
        if (buttons[(size_t) i]->getToggleState())
            lit = lit == -1 ? i : -2;
    return lit;
}

TEST_F (ControlsTest, SegmentRowShowsTheParametersChoices)
{
    hostSets ("motionType", 2.0f);
    tnui::ChoiceSegment row (state, "motionType", {});

    const juce::StringArray expected { "STATIC", "ROTATE CW", "ROTATE CCW", "RANDOM", "UP-DOWN", "FLOAT" };
    ASSERT_EQ (row.buttons.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        auto* button = segments (row)[(size_t) i];
        EXPECT_EQ (button->getButtonText(), expected[i]);
        EXPECT_EQ (tnui::LookAndFeel::roleOf (*button), "accent");
        EXPECT_FALSE (button->getClickingTogglesState());
    }
    EXPECT_EQ (segments (row)[1]->getTooltip(), "Motion  |  Rotate CW");

    // The current choice is lit from the start, and the host's changes follow.
    EXPECT_EQ (litSegment (row), 2);
    hostSets ("motionType", 5.0f);
    EXPECT_EQ (litSegment (row), 5);

    struct Case
    {
        float value;
        int lit;
    };
    const Case cases[] = { { 1.5f, 2 }, { 2.49f, 2 }, { 0.0f, 0 }, { -0.5f, -1 }, { -1.0f, -1 }, { 6.0f, -1 }, { 5.5f, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        row.showChoice (c.value);
        EXPECT_EQ (litSegment (row), c.lit);
    }

    tnui::ChoiceSegment labelled (state, "mode", { "One", "Two" });
    EXPECT_EQ (segments (labelled)[1]->getButtonText(), "TWO");
    EXPECT_EQ (segments (labelled)[1]->getTooltip(), "Mode  |  Two");
}

TEST_F (ControlsTest, SegmentClickSetsTheChoiceAsOneGesture)
{
    tnui::ChoiceSegment row (state, "motionType", {});
    HostView host (parameter ("motionType"));

    row.setBounds (0, 0, 296, 26);
    click (*segments (row)[2]);

    EXPECT_FLOAT_EQ (plain ("motionType"), 2.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (litSegment (row), 2);
}

TEST_F (ControlsTest, RefusedPressIsSwallowedWhole)
{
    tnui::ChoiceSegment row (state, "motionType", {});
    row.setBounds (0, 0, 296, 26);
    auto* button = dynamic_cast<tnui::ChoiceSegment::SegmentButton*> (row.buttons[3]);
    ASSERT_NE (button, nullptr);
    ASSERT_NE (button->acceptClick, nullptr);
    HostView host (parameter ("motionType"));

    // Outside any window the focus check accepts. A pointer that came over
    // the row while the window had no focus refuses the press that follows,
    // and only that one.
    EXPECT_TRUE (button->acceptClick());
    row.hoverSawUnfocusedWindow = true;
    EXPECT_FALSE (button->acceptClick());
    EXPECT_TRUE (button->acceptClick());

    bool accept = false;
    button->acceptClick = [&accept] { return accept; };
    const juce::Point<float> p (10, 10);
    button->mouseDown (mouseEvent (*button, p, p, leftButton));
    EXPECT_TRUE (button->swallowingClick);
    EXPECT_FALSE (button->isDown());
    button->mouseDrag (mouseEvent (*button, p + juce::Point<float> (3, 0), p, leftButton, 1, true));
    button->mouseUp (mouseEvent (*button, p, p, juce::ModifierKeys(), 1, true));
    EXPECT_FALSE (button->swallowingClick);

    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.begins, 0);
    EXPECT_EQ (litSegment (row), 0);

    // The next press is judged afresh, and this one goes through.
    accept = true;
    button->mouseDown (mouseEvent (*button, p, p, leftButton));
    EXPECT_FALSE (button->swallowingClick);
    button->mouseUp (mouseEvent (*button, p, p, juce::ModifierKeys()));
    EXPECT_FLOAT_EQ (plain ("motionType"), 3.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (litSegment (row), 3);
}

TEST_F (ControlsTest, SegmentWidthsFollowTheirLabels)
{
    tnui::ChoiceSegment distribution (state, "particleDistribution", {});
    distribution.setSize (200, 26);
    EXPECT_EQ (distribution.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 91, 26));
    EXPECT_EQ (distribution.buttons[1]->getBounds(), juce::Rectangle<int> (90, 0, 110, 26));

    // Any row: starts at 0, ends at the row's edge, neighbours share a pixel.
    for (const int width : { 296, 340, 7, 0 })
    {
        SCOPED_TRACE (width);
        tnui::ChoiceSegment motion (state, "motionType", {});
        motion.setSize (width, 26);
        EXPECT_EQ (motion.buttons[0]->getX(), 0);
        EXPECT_EQ (motion.buttons.getLast()->getRight(), width);
        for (int i = 1; i < motion.buttons.size(); ++i)
        {
            EXPECT_EQ (motion.buttons[i]->getX(), motion.buttons[i - 1]->getRight() - 1);
            EXPECT_GE (motion.buttons[i]->getWidth(), 0);
        }
    }
}

//==============================================================================
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// A host may send a value that is no number. The framework turns it into a
// number for whole-number and choice parameters (and keeps an infinite one
// at an end of any range), but a float or bool parameter keeps the NaN as its
// plain value: every control then shows the parameter's default (a knob
// painting exactly as at its default), whichever thread the value came from,
// and nothing of the controls' asserts (the test runner fails on any
// assertion; those the framework raises as the parameter takes the value in
// are counted apart, and are as many as with no control bound).
TEST_F (ControlsTest, AValueThatIsNoNumberShowsAsTheDefault)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto chActive = tnmx::channelParamId (0, tnmx::chActive);
    const auto tapRouting = tnmx::tapParamId (0, tnmx::tapRouting);
    const juce::String ids[] { "outputGain", "dryWet", "particleCount", "kill", chActive, "motionType", tapRouting };

    std::map<juce::String, int> frameworkAssertions;
    for (const auto& id : ids)
    {
        hostSets (id, parameter (id).convertFrom0to1 (0.7f));
        frameworkAssertions[id] = tnmx::test::hostSends (parameter (id), nan, tnmx::test::HostThread::message);
    }

    tnui::LookAndFeel look (tnui::Colours::delay, tnui::Colours::cream);
    tnui::Knob gain (state, "outputGain", "Output"), mix (state, "dryWet", "Mix"), count (state, "particleCount", "Particles");
    tnui::Toggle kill (state, "kill", "WET KILL"), active (state, chActive, "ON");
    tnui::ChoiceSegment motion (state, "motionType", {});
    tnui::ChoiceBox routing (state, tapRouting, tnmx::routingChoices());
    for (auto* knob : { &gain, &mix, &count })
        knob->setBounds (0, 0, 92, 104);
    std::vector<tnui::BoundControl*> controls { &gain, &mix, &count, &kill, &active, &motion, &routing };

    const auto defaultOf = [this] (const juce::String& id)
    {
        return parameter (id).convertFrom0to1 (parameter (id).getDefaultValue());
    };
    // What a control shows: the parameter's value, or its default for no number.
    const auto shown = [&] (const juce::String& id) { return std::isnan (plain (id)) ? defaultOf (id) : plain (id); };

    for (const auto& id : ids)
        hostSets (id, defaultOf (id));
    const auto gainAtDefault = tnui::test::snapshot (gain, look);
    const auto mixAtDefault = tnui::test::snapshot (mix, look);

    for (const auto thread : { tnmx::test::HostThread::audio, tnmx::test::HostThread::message })
    {
        SCOPED_TRACE (thread == tnmx::test::HostThread::audio ? "from the audio thread" : "from the message thread");
        for (const auto& id : ids)
            hostSets (id, parameter (id).convertFrom0to1 (0.7f));
        EXPECT_NEAR (gain.slider.getValue(), parameter ("outputGain").convertFrom0to1 (0.7f), 1.0e-3);
        EXPECT_NE (kill.getToggleState(), defaultOf ("kill") >= 0.5f);

        for (const auto& id : ids)
        {
            const int raised = tnmx::test::hostSends (parameter (id), nan, thread);
            if (thread == tnmx::test::HostThread::message)
            {
                EXPECT_EQ (raised, frameworkAssertions[id]) << id;
            }
        }
        for (const auto* id : { "outputGain", "dryWet", "kill" })
            ASSERT_TRUE (std::isnan (plain (id))) << id;
        ASSERT_TRUE (std::isnan (plain (chActive)));
        for (auto* control : controls)
            control->refreshFromParameter();

        EXPECT_DOUBLE_EQ (gain.slider.getValue(), shown ("outputGain"));
        EXPECT_DOUBLE_EQ (mix.slider.getValue(), shown ("dryWet"));
        EXPECT_DOUBLE_EQ (count.slider.getValue(), shown ("particleCount"));
        EXPECT_EQ (kill.getToggleState(), shown ("kill") >= 0.5f);
        EXPECT_EQ (active.getToggleState(), shown (chActive) >= 0.5f);
        EXPECT_EQ (litSegment (motion), (int) shown ("motionType"));
        EXPECT_EQ (routing.getSelectedItemIndex(), (int) shown (tapRouting));
        EXPECT_TRUE (sameImage (tnui::test::snapshot (gain, look), gainAtDefault));
        EXPECT_TRUE (sameImage (tnui::test::snapshot (mix, look), mixAtDefault));
    }
}

// The knob painter takes a position that is no number (a slider set to one
// by other means) as the slider's default, and with no default as its start.
TEST_F (ControlsTest, KnobPaintsAPositionThatIsNoNumberAtTheDefault)
{
    tnui::LookAndFeel look (tnui::Colours::delay, tnui::Colours::cream);
    juce::Slider slider;
    slider.setBounds (0, 0, 80, 80);
    slider.setRange (0.0, 100.0);
    const float start = 1.25f * juce::MathConstants<float>::pi, end = 2.75f * juce::MathConstants<float>::pi;

    const auto paint = [&] (float position)
    {
        auto image = tnui::test::blankImage (80, 80, tnui::Colours::cream);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 80, 80, position, start, end, slider);
        return image;
    };

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        slider.setDoubleClickReturnValue (false, 0.0);
        EXPECT_TRUE (sameImage (paint (bad), paint (0.0f)));
        slider.setDoubleClickReturnValue (true, 35.0);
        EXPECT_TRUE (sameImage (paint (bad), paint (0.35f)));
    }
}

} // namespace
