// What the controls say of the state they stand for: controls whose value the
// engine ignores are drawn dimmed, exactly then, and show the value the engine
// plays (delay times under link-all, tempo sync and wall snap, the division
// and feel rows, the tempo while the host gives one); switches read ON and
// OFF; the top bar's WET KILL follows the switch with no audio running.

#include "editor/PaintRig.h"

#include "engine/DelayTime.h"
#include "engine/ParameterIds.h"
#include "ui/Dimming.h"

namespace tnmx_test
{
namespace
{

using tnmx::channelParamId;
using tnmx::tapParamId;
using tnui::Dimming::isDimmed;

// Checks what the editor's controls show against the engine's own delay functions, the recorded
// painting and the stored parameters. A test changes parameters through the rig, lets the editor
// catch up with a frame or, for the host's tempo, an audio block and then a frame, and reads back
// dimming, value text, status text or menu items. Expected dimming is not written out in a table:
// the engine's time is worked out for several values of one parameter, and an unchanged result
// means that the value is ignored.
class ControlState : public PaintRig
{
protected:
    /** The text the knob's value box shows. */
    static juce::String shownText (tnui::Knob& k)
    {
        // A slider's value box is a Label among its children, so this reads the text on display,
        // which can differ from the text of the slider's own value.
        for (auto* child : k.slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box->getText();
        // Without a label the result is empty, which fails against a non-empty expected text.
        return {};
    }

    /** Whether the engine's delay time for the voice stays the same over a
        set of values of one of its parameters: the snapshot it takes, with
        the parameter replaced. */
    template <typename Time, typename Set>
    bool engineIgnores (Time time, Set setValue, std::initializer_list<double> values)
    {
        // Read once and copied for each value, so the trial times differ by the replaced parameter
        // alone and the processor's own parameters stay untouched.
        auto params = processor().readParameters();
        // A negative number marks that no time has been taken yet, which relies on delay times
        // being zero or more.
        double first = -1.0;
        for (const double v : values)
        {
            auto p = params;
            setValue (p, v);
            // Linking has to follow the replacement: a value that linking overwrites then leaves
            // the time unchanged and counts as ignored.
            if (p.linkAll)
                tnmx::applyLinkAll (p);
            const double t = time (p);
            // The first time is the reference for the later ones. Times of 40 and then 700 differ
            // by 660, so the answer is false before 3100 is tried.
            if (first < 0.0)
                first = t;
            else if (std::abs (t - first) > 1e-9)
                return false;
        }
        // This proves sameness for the given values only, so callers should pass values that lie
        // well apart; an empty list also gives true.
        return true;
    }
};

TEST_F (ControlState, DimmedExactlyWhenTheEngineIgnoresTheValue)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    // Channels get 375, 415, 455 ms and so on, so a knob that shows a neighbour's time fails the
    // text check.
    for (int c = 0; c < tnmx::kNumChannels; ++c)
        rig.set (channelParamId (c, tnmx::chTime), 375.0f + 40.0f * (float) c);
    for (int t = 0; t < tnmx::kNumTaps; ++t)
        rig.set (tapParamId (t, tnmx::tapTime), 1829.0f - 30.0f * (float) t);

    struct Case
    {
        const char* name;
        float linkAll, tempoSync, wallSnap;
    };
    // The settings are combined because one can take over from another; which controls should dim
    // is worked out for each voice below.
    const Case cases[] = {
        { "none", 0, 0, 0 },        { "linkAll", 1, 0, 0 },           { "tempoSync", 0, 1, 0 },
        { "wallSnap", 0, 0, 1 },    { "linkAll + tempoSync", 1, 1, 0 }, { "tempoSync + wallSnap", 0, 1, 1 },
        { "all three", 1, 1, 1 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        rig.set ("linkAll", k.linkAll);
        rig.set ("tempoSync", k.tempoSync);
        set ("wallSnap", k.wallSnap);
        // Taken after the three switches are set, because the expected text of a dimmed knob comes
        // from these parameters.
        const auto params = editor->viewParameters();

        for (int c = 0; c < tnmx::kNumChannels; ++c)
        {
            SCOPED_TRACE ("channel " + juce::String (c + 1));
            auto& set = *editor->channelControls[(size_t) c];
            const auto time = [c] (const tnmx::EngineParameters& p) { return tnmx::channelDelayTimeMs (p, c); };
            const bool timeIgnored = engineIgnores (time, [c] (auto& p, double v) { p.channels[(size_t) c].time = v; },
                                                    { 40.0, 700.0, 3100.0 });
            EXPECT_EQ (isDimmed (set.time->slider), timeIgnored);
            // The qualified call skips any override in the knob's slider class and formats the
            // slider's own value, the text expected while the engine uses it.
            const auto own = set.time->slider.juce::Slider::getTextFromValue (set.time->slider.getValue());
            EXPECT_EQ (shownText (*set.time), timeIgnored ? TavrinMorvexEditor::timeText (time (params)) : own);

            const bool divisionIgnored = engineIgnores (time, [c] (auto& p, double v) { p.channels[(size_t) c].division = (int) v; },
                                                        { 0.0, 2.0, 5.0 });
            EXPECT_EQ (isDimmed (*set.division->getChildComponent (0)), divisionIgnored);
            // The timing row is held to the division's result; its own parameter is not varied
            // here.
            EXPECT_EQ (isDimmed (*set.timing), divisionIgnored);
        }

        for (int t = 0; t < tnmx::kNumTaps; ++t)
        {
            SCOPED_TRACE ("tap " + juce::String (t + 1));
            auto& set = *editor->tapControls[(size_t) t];
            const auto time = [t] (const tnmx::EngineParameters& p) { return tnmx::tapDelayTimeMs (p, t); };
            const bool timeIgnored = engineIgnores (time, [t] (auto& p, double v) { p.taps[(size_t) t].time = v; },
                                                    { 40.0, 700.0, 3100.0 });
            EXPECT_EQ (isDimmed (set.time->slider), timeIgnored);
            EXPECT_EQ (shownText (*set.time), timeIgnored ? TavrinMorvexEditor::timeText (time (params))
                                                          : set.time->slider.juce::Slider::getTextFromValue (set.time->slider.getValue()));
            // The trial values are doubles for every parameter, so the setter casts them to the
            // integer division index.
            const bool divisionIgnored = engineIgnores (time, [t] (auto& p, double v) { p.taps[(size_t) t].division = (int) v; },
                                                        { 0.0, 2.0, 5.0 });
            EXPECT_EQ (isDimmed (*set.division), divisionIgnored);
        }

        // Nothing else is dimmed.
        for (auto* knob : editor->globalKnobs())
            EXPECT_FALSE (isDimmed (*knob)) << knob->caption;
    }
}

TEST_F (ControlState, TheHostsTempoOverridesTheBpmKnob)
{
    rig.set ("tempoSync", 1.0f);
    rig.set ("bpm", 90.0f);
    // Sync on and snap off give a starting point where the knob's own 90 BPM counts, as the next
    // two checks confirm.
    set ("wallSnap", 0.0f);
    EXPECT_FALSE (isDimmed (editor->bpmKnob));
    EXPECT_EQ (shownText (editor->bpmKnob), "90.0 BPM");

    rig.playHead.bpm = 128.0;
    // The order matters: the block lets the processor see the play head's tempo, and the frame
    // after it updates the knob.
    runAudio (1);
    tick();
    EXPECT_TRUE (isDimmed (editor->bpmKnob));
    EXPECT_EQ (shownText (editor->bpmKnob), "128.0 BPM");

    // With the tempo emptied the knob must return to 90.0, which shows that the host's 128 did not
    // replace the stored value.
    rig.playHead.bpm.reset();
    runAudio (1);
    tick();
    EXPECT_FALSE (isDimmed (editor->bpmKnob));
    EXPECT_EQ (shownText (editor->bpmKnob), "90.0 BPM");
}

TEST_F (ControlState, ADimmedKnobIsPaintedAsTheDisabledOne)
{
    // The knob painter's disabled form: the paler value arc and no hover halo.
    set ("tempoSync", 1.0f);
    show (0, true);
    auto& knob = *editor->channelControls[0]->time;
    ASSERT_TRUE (isDimmed (knob.slider));
    // Taken while sync is still on. The live and disabled pictures follow with sync off, so those
    // two differ only in the enabled flag.
    const auto dimmed = knob.createComponentSnapshot (knob.getLocalBounds());
    set ("tempoSync", 0.0f);
    ASSERT_FALSE (isDimmed (knob.slider));
    const auto live = knob.createComponentSnapshot (knob.getLocalBounds());
    knob.setEnabled (false);
    const auto disabled = knob.createComponentSnapshot (knob.getLocalBounds());
    // Enabled again so that the knob is left as it was found.
    knob.setEnabled (true);
    tnui::test::savePng (dimmed, "knob-dimmed");

    // The rotary part (above the value box) looks like the disabled knob, not the live one.
    const auto rotary = juce::Rectangle<int> (0, 0, knob.getWidth(), knob.getHeight() - 40);
    // The bottom 40 pixels stay out of the count because the value box may show the engine's time
    // in one picture and the knob's own in another.
    int differsFromDisabled = 0, differsFromLive = 0;
    for (int y = rotary.getY(); y < rotary.getBottom(); ++y)
        for (int x = rotary.getX(); x < rotary.getRight(); ++x)
        {
            differsFromDisabled += dimmed.getPixelAt (x, y) != disabled.getPixelAt (x, y) ? 1 : 0;
            differsFromLive += dimmed.getPixelAt (x, y) != live.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_EQ (differsFromDisabled, 0);
    // The margin of 50 pixels asks for a visible change, not a few stray edge pixels.
    EXPECT_GT (differsFromLive, 50);
}

TEST_F (ControlState, ChannelAndTapSwitchesReadTheirState)
{
    // Painting into a recording instead of an image yields the drawn strings, so the words are
    // checked without comparing pixels.
    const auto painted = [] (tnui::Toggle& t)
    {
        t.setSize (52, 26);
        Recording r;
        {
            // The inner scope ends the Graphics object before the recording is read.
            juce::Graphics g (r);
            t.paintEntireComponent (g, false);
        }
        return r.allTexts();
    };

    struct Case
    {
        const char* id;
        tnui::Toggle* toggle;
    };
    // Ids count from 1 and the arrays from 0, so ch2 is index 1 and tap5 is index 4.
    const Case cases[] = { { "ch2Active", editor->channelControls[1]->active.get() },
                           { "tap5On", editor->tapControls[4]->active.get() } };

    // Off, on, off covers a change in both directions, whatever state the switch starts in.
    for (const auto& c : cases)
        for (float on : { 0.0f, 1.0f, 0.0f })
        {
            SCOPED_TRACE (juce::String (c.id) + (on > 0.5f ? " on" : " off"));
            set (c.id, on);
            EXPECT_EQ (c.toggle->getToggleState(), on > 0.5f);
            const auto texts = painted (*c.toggle);
            // The quotes are part of the search, so ON inside a longer drawn word does not match.
            EXPECT_TRUE (texts.contains (on > 0.5f ? "\"ON\"" : "\"OFF\"")) << texts;
            EXPECT_FALSE (texts.contains (on > 0.5f ? "\"OFF\"" : "\"ON\"")) << texts;
        }
}

TEST_F (ControlState, WetKillInTheTopBarFollowsTheSwitchWithoutAudio)
{
    // No audio runs from here on: the engine never publishes the switch.
    for (const auto& [kill, bypass, shown] : { std::tuple { 1.0f, 0.0f, "WET KILL" }, std::tuple { 0.0f, 0.0f, "" },
                                               std::tuple { 1.0f, 1.0f, "" }, std::tuple { 1.0f, 0.0f, "WET KILL" } })
    {
        rig.set ("kill", kill);
        rig.set ("bypass", bypass);
        // The frame alone has to carry the switch to the top bar. Bypass hides the text even with
        // kill at 1, and the last case expects it back once bypass is off.
        tick();
        EXPECT_EQ (editor->topBar.getStatusText(), juce::String (shown)) << "kill " << kill << ", bypass " << bypass;
    }
}

TEST_F (ControlState, RoutingOffersTheBusesOwnChannelsByName)
{
    const auto offered = [this] (int tap)
    {
        juce::StringArray texts;
        const auto menu = editor->tapControls[(size_t) tap]->routing->offeredMenu();
        // The tick is joined to the item's text, so one string comparison covers names, order and
        // selection.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().text + (it.getItem().isTicked ? " (ticked)" : ""));
        return texts.joinIntoString (", ");
    };
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");

    // Tap 2 saved with its input on channel 7, which a stereo bus lacks.
    rig.set ("tap2Routing", 10.0f);
    useBus (juce::AudioChannelSet::stereo());
    EXPECT_EQ (offered (0), "All (ticked), Front, Surround, Height, CH1" + dot + "L, CH2" + dot + "R");
    // Choices 0 to 3 are All, Front, Surround and Height, and CH1 is 4, so CH7 is 4 + 6 = 10. On
    // stereo it stands seventh in the list, so list position and stored choice differ.
    EXPECT_EQ (offered (1), "All, Front, Surround, Height, CH1" + dot + "L, CH2" + dot + "R, CH7" + dot + "not on this bus (ticked)");
    EXPECT_EQ (editor->tapControls[1]->routing->getText(), "CH7" + dot + "not on this bus");

    useBus (juce::AudioChannelSet::create5point1());
    EXPECT_EQ (offered (0), "All (ticked), Front, Surround, Height, CH1" + dot + "L, CH2" + dot + "R, CH3" + dot + "C, CH4" + dot
                                + "LFE, CH5" + dot + "Ls, CH6" + dot + "Rs");

    useBus (juce::AudioChannelSet::create7point1point4());
    // The stored choice outlives the bus changes: the same 10 now names a channel that the bus
    // has.
    EXPECT_EQ (editor->tapControls[1]->routing->getText(), "CH7" + dot + "Lrs");
    EXPECT_TRUE (offered (1).endsWith ("CH7" + dot + "Lrs (ticked), CH8" + dot + "Rrs, CH9" + dot + "Ltf, CH10" + dot + "Rtf, CH11"
                                       + dot + "Ltr, CH12" + dot + "Rtr"))
        << offered (1);

    // Choosing from the list still sets the choice the item stands for.
    editor->tapControls[1]->routing->setSelectedItemIndex (5, juce::sendNotificationSync);
    // Item 5 is CH2, 4 + 1. The synchronous notification runs the change callback before the call
    // returns, so the parameter can be read at once.
    EXPECT_EQ ((int) processor().rawValue ("tap2Routing"), 5);
}

} // namespace
} // namespace tnmx_test
