/*
 * Makes the widgets that are bound to the parameters, then steers them by visibility, position and
 * displayed text as the page, the selection and the settings change. The shared state is `page`,
 * `expanded`, `selectedChannel` and `selectedTap`: a press that hits something changes a selection
 * or starts an orbit drag, and showCurrentPage then lays out the matching set and refreshes the
 * tempo knobs and the times in force. The widgets have to be built before the first layout, which
 * dereferences them unchecked. Mouse positions are turned into coordinates of the scrolled page
 * before any hit test. Window activity is tracked alongside, so that the press which activates the
 * window can be kept from selecting.
 */
#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "engine/DelayTime.h"
#include "ui/Colours.h"
#include "ui/Dimming.h"
#include "ui/WindowFocus.h"

// The per-page controls: twelve channel sets, sixteen tap sets and the
// particle controls, which page shows which, and selection by click.

namespace
{
// The widget type is named at the call and the constructor arguments are deduced and forwarded, so
// `state` is handed on by reference with no copy made here.
template <typename Widget, typename... Args>
std::unique_ptr<Widget> makeControl (Args&&... args)
{
    return std::make_unique<Widget> (std::forward<Args> (args)...);
}
} // namespace

// Appends to `channelControls` and `tapControls`, so a second call would add a second run of sets.
// The position in each vector is the channel or tap number, which showCurrentPage and
// showValuesInForce rely on when they compare or look up by index.
void TavrinMorvexEditor::buildPageControls()
{
    using tnmx::channelParamId;
    using tnmx::tapParamId;

    // Each control is hinted with its parameter id and added hidden, in member order.
    const auto add = [this] (juce::Component& c, const char* id)
    {
        attachHint (c, id);
        // The child starts invisible and stays so until showCurrentPage turns it on.
        addChildComponent (c);
    };

    // The loop does not look at the bus: a set exists for each engine channel, and a later change
    // of channel count needs no new widgets.
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        auto set = std::make_unique<ChannelControls>();
        set->time = makeControl<tnui::Knob> (state, channelParamId (c, tnmx::chTime), "Time");
        set->gain = makeControl<tnui::Knob> (state, channelParamId (c, tnmx::chGain), "Gain");
        set->feedback = makeControl<tnui::Knob> (state, channelParamId (c, tnmx::chFeedback), "Feedback");
        set->division = makeControl<tnui::ChoiceSegment> (state, channelParamId (c, tnmx::chDivision), juce::StringArray());
        set->timing = makeControl<tnui::ChoiceSegment> (state, channelParamId (c, tnmx::chTiming), juce::StringArray());
        set->active = makeControl<tnui::Toggle> (state, channelParamId (c, tnmx::chActive), "ON", tnui::Roles::ink);
        set->active->setOffText ("OFF");

        add (*set->time, channelParamId (c, tnmx::chTime));
        add (*set->gain, channelParamId (c, tnmx::chGain));
        add (*set->feedback, channelParamId (c, tnmx::chFeedback));
        add (*set->division, channelParamId (c, tnmx::chDivision));
        add (*set->timing, channelParamId (c, tnmx::chTiming));
        add (*set->active, channelParamId (c, tnmx::chActive));
        // `set` is empty after the move, so the add calls that dereference it have to come first.
        // The widgets live on the heap behind their own pointers, so growth of the vector does not
        // move them and the child pointers held by the editor stay valid.
        channelControls.push_back (std::move (set));
    }

    for (int t = 0; t < tnmx::kNumTaps; ++t)
    {
        auto set = std::make_unique<TapControls>();
        set->time = makeControl<tnui::Knob> (state, tapParamId (t, tnmx::tapTime), "Time");
        set->gain = makeControl<tnui::Knob> (state, tapParamId (t, tnmx::tapGain), "Gain");
        set->feedback = makeControl<tnui::Knob> (state, tapParamId (t, tnmx::tapFeedback), "Feedback");
        set->azimuth = makeControl<tnui::Knob> (state, tapParamId (t, tnmx::tapAzimuth), "Azimuth");
        set->elevation = makeControl<tnui::Knob> (state, tapParamId (t, tnmx::tapElevation), "Elevation");
        set->distance = makeControl<tnui::Knob> (state, tapParamId (t, tnmx::tapDistance), "Distance");
        set->routing = makeControl<tnui::ChoiceBox> (state, tapParamId (t, tnmx::tapRouting), tnmx::routingChoices());
        // With the wheel off, scrolling while the mouse happens to be over the box does not step
        // the routing to another choice.
        set->routing->setScrollWheelEnabled (false);
        set->division = makeControl<tnui::ChoiceSegment> (state, tapParamId (t, tnmx::tapDivision), juce::StringArray());
        set->timing = makeControl<tnui::ChoiceSegment> (state, tapParamId (t, tnmx::tapTiming), juce::StringArray());
        set->active = makeControl<tnui::Toggle> (state, tapParamId (t, tnmx::tapOn), "ON", tnui::Roles::ink);
        set->active->setOffText ("OFF");

        add (*set->time, tapParamId (t, tnmx::tapTime));
        add (*set->gain, tapParamId (t, tnmx::tapGain));
        add (*set->feedback, tapParamId (t, tnmx::tapFeedback));
        add (*set->azimuth, tapParamId (t, tnmx::tapAzimuth));
        add (*set->elevation, tapParamId (t, tnmx::tapElevation));
        add (*set->distance, tapParamId (t, tnmx::tapDistance));
        add (*set->routing, tapParamId (t, tnmx::tapRouting));
        add (*set->division, tapParamId (t, tnmx::tapDivision));
        add (*set->timing, tapParamId (t, tnmx::tapTiming));
        add (*set->active, tapParamId (t, tnmx::tapOn));
        tapControls.push_back (std::move (set));
    }

    struct ParticleKnob
    {
        // A reference, so that the loop below fills the editor's own pointer. The table being
        // const does not hinder that, since constness does not reach through a reference member.
        std::unique_ptr<tnui::Knob>& member;
        const char* id;
        const char* caption;
    };

    const ParticleKnob knobs[] = {
        { particleCountKnob, "particleCount", "Particles" },
        { particleTimeKnob, "particleTime", "Time" },
        { particleGainKnob, "particleGain", "Gain" },
        { particleFeedbackKnob, "particleFeedback", "Feedback" },
        { particleTimeDivKnob, "particleTimeDiv", "Time Div." },
        { particleGainDivKnob, "particleGainDiv", "Gain Div." },
        { particlePanDivKnob, "particlePanDiv", "Pan Div." },
        { particleDistanceKnob, "particleDistance", "Distance" },
        { particleAzimuthKnob, "particleAzimuth", "Field Az" },
        { particleElevationKnob, "particleElevation", "Field El" },
    };

    for (const auto& k : knobs)
    {
        k.member = makeControl<tnui::Knob> (state, k.id, k.caption);
        add (*k.member, k.id);
    }

    patternSegment = makeControl<tnui::ChoiceSegment> (state, "particlePattern", juce::StringArray());
    add (*patternSegment, "particlePattern");
    distributionSegment = makeControl<tnui::ChoiceSegment> (state, "particleDistribution", juce::StringArray());
    add (*distributionSegment, "particleDistribution");
}

// Borrowed pointers, null until buildPageControls has run. The order fixes the grid in
// showCurrentPage: the first five form the upper row, the rest the lower one, so moving an entry
// here moves its knob on the page.
std::array<tnui::Knob*, 10> TavrinMorvexEditor::particleKnobs() noexcept
{
    return { particleCountKnob.get(), particleTimeKnob.get(), particleGainKnob.get(), particleFeedbackKnob.get(),
             particleTimeDivKnob.get(), particleGainDivKnob.get(), particlePanDivKnob.get(),
             particleDistanceKnob.get(), particleAzimuthKnob.get(), particleElevationKnob.get() };
}

//==============================================================================
void TavrinMorvexEditor::showCurrentPage()
{
    placeEchogramView();
    // The three toggles follow `page`; no notification is sent, so setting them from here does not
    // set off the buttons' own click handling.
    channelsButton.setToggleState (page == 0, juce::dontSendNotification);
    tapsButton.setToggleState (page == 1, juce::dontSendNotification);
    particlesButton.setToggleState (page == 2, juce::dontSendNotification);

    // Hidden controls keep their last bounds; only the visible set is placed.
    for (int i = 0; i < (int) channelControls.size(); ++i)
    {
        auto& set = *channelControls[(size_t) i];
        // At most one channel set passes this test, and none does while the editor is collapsed or
        // another page is open.
        const bool shown = expanded && page == 0 && i == selectedChannel;
        if (shown)
        {
            set.time->setBounds (828, 418, 104, 104);
            set.gain->setBounds (938, 418, 104, 104);
            set.feedback->setBounds (1048, 418, 104, 104);
            set.division->setBounds (902, 528, 218, 26);
            set.timing->setBounds (902, 562, 218, 26);
            // Right of the division and feel rows, ending with the rules.
            set.active->setBounds (EditorGeometry::workRight (contentWidth) - 52, 528, 52, 60);
        }
        // Runs for the sets that are not shown as well, which is what hides the previously
        // selected one after the selection moves.
        for (auto* c : std::initializer_list<juce::Component*> { set.time.get(), set.gain.get(), set.feedback.get(),
                                                                 set.division.get(), set.timing.get(), set.active.get() })
            c->setVisible (shown);
    }

    for (int i = 0; i < (int) tapControls.size(); ++i)
    {
        auto& set = *tapControls[(size_t) i];
        const bool shown = expanded && page == 1 && i == selectedTap;
        const std::array<tnui::Knob*, 6> row { set.time.get(), set.gain.get(), set.feedback.get(),
                                               set.azimuth.get(), set.elevation.get(), set.distance.get() };
        if (shown)
        {
            const int xs[] = { 262, 370, 478, 586, 694, 802 };
            for (size_t k = 0; k < row.size(); ++k)
                row[k]->setBounds (xs[k], 424, 100, 104);
            set.routing->setBounds (262, 548, 220, 26);
            set.division->setBounds (498, 548, 200, 26);
            set.timing->setBounds (714, 548, 190, 26);
            set.active->setBounds (918, 548, 74, 26);
        }
        for (auto* k : row)
            k->setVisible (shown);
        for (auto* c : std::initializer_list<juce::Component*> { set.routing.get(), set.division.get(),
                                                                 set.timing.get(), set.active.get() })
            c->setVisible (shown);
    }

    const bool particlesShown = expanded && page == 2;
    const auto knobs = particleKnobs();
    if (particlesShown)
    {
        const int xs[] = { 262, 370, 478, 586, 694 };
        // Five columns, two rows. Knob 7, the distance, falls in column 7 % 5 = 2 and the lower
        // row, so it sits at x 478, y 292.
        for (size_t k = 0; k < knobs.size(); ++k)
            knobs[k]->setBounds (xs[k % 5], k < 5 ? 176 : 292, 100, 104);
        patternSegment->setBounds (262, 418, 260, 28);
        distributionSegment->setBounds (538, 418, 200, 28);
    }
    for (auto* k : knobs)
        k->setVisible (particlesShown);
    patternSegment->setVisible (particlesShown);
    distributionSegment->setVisible (particlesShown);

    // Both refreshes run on each layout, whichever page is shown, so the knobs agree with the
    // current settings when they appear.
    showTempoKnobs();
    showValuesInForce();
}

void TavrinMorvexEditor::nameRoutingChoices()
{
    // The key for skipping needless renames: the channel count with the label pointers. The array
    // compares the pointers themselves, not the characters they point to.
    const std::pair<int, std::array<const char*, tnmx::kNumChannels>> bus { viewBus.numChannels, viewBus.label };
    if (bus == routingNamedFor)
        return;
    // Stored before the boxes are renamed, so the tap sets must exist by the first call: boxes
    // built later would keep their old names until the bus changes.
    routingNamedFor = bus;

    // The choices after the four groups are the engine's channels 1..12.
    const int groups = tnmx::routingChoices().size() - tnmx::kNumChannels;
    const int channels = viewBus.numChannels;
    for (auto& set : tapControls)
    {
        auto& box = *set->routing;
        // Channel c is item groups + c. With four groups and a six-channel bus, c = 2 renames item
        // 6 to "CH3" and its label, while c = 6 renames item 10 to "CH7" with the text for a
        // channel outside the bus.
        for (int c = 0; c < tnmx::kNumChannels; ++c)
            box.renameItem (groups + c, "CH" + juce::String (c + 1) + juce::String::fromUTF8 (" \xc2\xb7 ")
                                            + (c < channels ? channelLabel (c) : juce::String ("not on this bus")));
        // Captured by value because the function object outlives this call. It is replaced on each
        // bus change, since the copied count would otherwise go stale. With four groups and six
        // channels, items 0 to 9 are offered.
        box.offersItem = [groups, channels] (int index) { return index < groups + channels; };
    }
}

void TavrinMorvexEditor::showValuesInForce()
{
    // The times the engine plays, from the snapshot it takes.
    const auto params = viewParameters();
    const bool synced = params.tempoSync;

    for (int c = 0; c < (int) channelControls.size(); ++c)
    {
        auto& set = *channelControls[(size_t) c];
        // The knob's own time is not what plays under tempo sync or wall snap, nor on a linked
        // channel other than the first. With linking alone, channel 0 keeps its plain display and
        // the others show the computed time.
        const bool overridden = synced || params.wallSnap || (params.linkAll && c > 0);
        set.time->setValueInForce (overridden ? timeText (tnmx::channelDelayTimeMs (params, c)) : juce::String());
        // Division and feel count just when sync is on and wall snap is off; in the other three
        // combinations they are dimmed.
        tnui::Dimming::setDimmed (*set.division, ! synced || params.wallSnap);
        tnui::Dimming::setDimmed (*set.timing, ! synced || params.wallSnap);
    }

    for (int t = 0; t < (int) tapControls.size(); ++t)
    {
        auto& set = *tapControls[(size_t) t];
        // Taps have no linking, so sync and wall snap are the two causes here.
        const bool overridden = synced || params.wallSnap;
        set.time->setValueInForce (overridden ? timeText (tnmx::tapDelayTimeMs (params, t)) : juce::String());
        tnui::Dimming::setDimmed (*set.division, ! synced || params.wallSnap);
        tnui::Dimming::setDimmed (*set.timing, ! synced || params.wallSnap);
    }

    // The host's tempo, when it gives one, is the one tempo sync follows.
    const bool hostTempo = std::isfinite (params.hostBpm) && params.hostBpm > 0.0;
    // One decimal, so a host tempo of 120 reads "120.0 BPM". The test above keeps a NaN, an
    // infinity, zero or a negative tempo from being shown.
    bpmKnob.setValueInForce (hostTempo ? juce::String (params.hostBpm, 1) + " BPM" : juce::String());
}

void TavrinMorvexEditor::showTempoKnobs()
{
    // The switch is read as a raw float, 0 or 1, hence the threshold halfway.
    const bool synced = processor.rawValue ("tempoSync") > 0.5f;
    bpmKnob.setVisible (synced);
    swingKnob.setVisible (synced);
}

//==============================================================================
bool TavrinMorvexEditor::noteWindowActivity (double nowMs)
{
    // Each call is one look at the window, and the time is noted on a change from inactive to
    // active. Inactive at 1000 and active at 1033 gives `activeSinceMs` = 1033; further active
    // looks leave it alone. The first look sets no time, as there is nothing to compare it with.
    const bool active = tnui::windowIsActive (*this);

    if (active && ! wasActive && activitySeen)
        activeSinceMs = nowMs;
    // Updated after the comparison above, which needs the result of the previous look.
    wasActive = active;
    activitySeen = true;
    return active;
}

// Asking has a side effect: the press itself is recorded as a look at the window. mouseDown
// therefore calls this ahead of its early returns, so that presses it ignores are noted too.
bool TavrinMorvexEditor::clickMayAct()
{
    // The timer looks at the window every 33 ms, so a window that was
    // inactive at the last look and is active at the press has just been
    // activated by it (the window system hands over the focus as the press
    // arrives). A window never looked at before counts as active for long.
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The order matters: the call on the left may set `activeSinceMs` to `now`, and the
    // subtraction has to see that. A press at 5000 that activates the window yields 0 ms, which
    // fails against any positive settle time.
    return noteWindowActivity (now) && now - activeSinceMs >= kActivationSettleMs;
}

void TavrinMorvexEditor::mouseDrag (const juce::MouseEvent& e)
{
    // The modifiers go along with each step, so Ctrl and Shift can be pressed or let go in the
    // middle of a drag.
    if (orbitDragging() && e.eventComponent == &scrollHost.scrollPage)
        dragOrbit (e.getEventRelativeTo (&scrollHost.scrollPage).getPosition(), e.mods);
}

void TavrinMorvexEditor::mouseMove (const juce::MouseEvent& e)
{
    // Over what a press would take hold of (a tap's dot, the cloud's handle), the hand.
    if (e.eventComponent != &scrollHost.scrollPage)
        return;
    const auto p = e.getEventRelativeTo (&scrollHost.scrollPage).getPosition();
    // Asks the same two tests, in the same order, as beginOrbitDrag. Each checks the page itself,
    // so on the channels page both fail and the hand does not appear.
    const bool holdable = onOrbitCloudHandle (p) || orbitTapAt (p) >= 0;
    const auto meters = EditorGeometry::meterArea (contentWidth, contentHeight, expanded);
    const bool onClipMark = EditorGeometry::meterClipAt (p.toFloat(), juce::jlimit (1, tnmx::kNumChannels, viewChannelCount), meters) >= 0;
    scrollHost.scrollPage.setMouseCursor (holdable     ? juce::MouseCursor::DraggingHandCursor
                                          : onClipMark ? juce::MouseCursor::PointingHandCursor
                                                       : juce::MouseCursor::NormalCursor);

    // The meters are painted, no control of their own: the guide explains them while the mouse is over them.
    if (meters.contains (p) && currentHintId != "act:meters")
        showHint ("act:meters");
}

void TavrinMorvexEditor::mouseUp (const juce::MouseEvent&)
{
    // Closes the parameter gestures the drag opened, so that each begin the host received gets its
    // end. Without a drag there is nothing open and the call changes nothing visible, so releases
    // from other widgets may come through here.
    endOrbitDrag();
}

void TavrinMorvexEditor::mouseDown (const juce::MouseEvent& e)
{
    // The editor hears the clicks on every widget of the page too: only one
    // on the page itself may select what is drawn under it.
    const bool mayAct = clickMayAct();

    // A right-click on the brand panel offers the zoom steps.
    if (e.mods.isPopupMenu() && (e.eventComponent == &brandPanel || brandPanel.isParentOf (e.eventComponent)))
    {
        // Comes ahead of the `mayAct` test, so the menu opens even on the press that activates the
        // window. The call returns at once, and the choice is handled later.
        zoomMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&brandPanel)
                                      .withMousePosition());
        return;
    }

    if (e.eventComponent != &scrollHost.scrollPage || ! mayAct)
        return;

    const auto p = e.getEventRelativeTo (&scrollHost.scrollPage).getPosition();
    if (clickMeters (p))
        return;

    bool hit = false;

    // Tried before the table because it does more than test: on a hit it selects the tap and
    // records where the drag starts. On a miss the taps page goes on to the table rows, while the
    // particles page has nothing further to select.
    if ((page == 1 || page == 2) && beginOrbitDrag (p))
    {
        hit = true;
    }
    else if (page == 1)
    {
        const int tap = EditorGeometry::tapAt (p, expanded);
        if (tap >= 0)
        {
            selectedTap = tap;
            hit = true;
        }
    }
    else if (page == 0)
    {
        // The row count is capped by the channels in view, so a press below the last of them
        // selects nothing.
        const int row = EditorGeometry::channelAt (p, expanded, juce::jmin (viewChannelCount, 12));
        if (row >= 0)
        {
            selectedChannel = row;
            hit = true;
        }
    }

    if (hit)
    {
        // The selection is just an index until this runs: it hides the old set and places the new
        // one. The repaint then redraws what is painted rather than built from widgets.
        showCurrentPage();
        repaint();
    }
}
