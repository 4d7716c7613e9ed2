// The editor's window: its sizes for a screen, the pull back inside the
// screen, the component tree, which controls each page shows, and the view
// cache that follows the processor.

#include "editor/EditorRig.h"

#include "editor/ControlOverlaps.h"
#include "editor/EditorGeometry.h"
#include "ui/Hints.h"

namespace tnmx_test
{
namespace
{

using Display = juce::Displays::Display;

Display display (juce::Rectangle<int> total, juce::Rectangle<int> user)
{
    Display d;
    d.totalArea = total;
    d.userArea = user;
    return d;
}

TEST (EditorWindowSize, FollowsTheScreenRoom)
{
    struct Case
    {
        int roomWidth, roomHeight;
        bool detail;
        int width, height;
    };

    const Case cases[] = {
        { 1440, 900, false, 980, 508 },
        { 1440, 900, true, 1200, 818 },
        { 1024, 700, true, 984, 646 },
        { 1024, 700, false, 980, 508 },
        { 700, 900, false, 720, 508 },    // never narrower than 720
        { 1440, 300, false, 980, 326 },   // never lower than 380 less 80, plus the strip
        { 100000, 100000, true, 1200, 818 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.roomWidth) + " x " + juce::String (c.roomHeight) + (c.detail ? " detail" : " compact"));
        const auto size = TavrinMorvexEditor::windowSizeFor ({ 0, 0, c.roomWidth, c.roomHeight },
                                                             c.detail ? 1200 : 980, c.detail ? 792 : 482);
        EXPECT_EQ (size, juce::Point<int> (c.width, c.height));
    }

    // In a window of its own with a title bar and a banner (64 pixels) the whole window fits.
    EXPECT_EQ (TavrinMorvexEditor::windowSizeFor ({ 0, 0, 1024, 700 }, 1200, 792, { 0, 64 }), juce::Point<int> (984, 636));
    EXPECT_EQ (TavrinMorvexEditor::windowSizeFor ({ 0, 0, 1440, 900 }, 1200, 792, { 0, 64 }), juce::Point<int> (1200, 818));
    EXPECT_EQ (TavrinMorvexEditor::windowSizeFor ({ 0, 0, 1440, 300 }, 980, 482, { 0, 64 }), juce::Point<int> (980, 300));
}

TEST (EditorWindowSize, ScreenRoomIsTheUserAreaUnderThePointer)
{
    const juce::Array<Display> two { display ({ 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }),
                                     display ({ 1440, 0, 1024, 768 }, { 1440, 0, 1024, 700 }) };
    const juce::Rectangle<int> unbounded (0, 0, 100000, 100000);

    EXPECT_EQ (TavrinMorvexEditor::roomAmong (two, { 100, 100 }, nullptr), juce::Rectangle<int> (0, 25, 1440, 875));
    EXPECT_EQ (TavrinMorvexEditor::roomAmong (two, { 1500, 10 }, nullptr), juce::Rectangle<int> (1440, 0, 1024, 700));
    // Outside every display: the one whose centre is nearest.
    EXPECT_EQ (TavrinMorvexEditor::roomAmong (two, { 3000, 400 }, nullptr), juce::Rectangle<int> (1440, 0, 1024, 700));
    EXPECT_EQ (TavrinMorvexEditor::roomAmong (two, { -500, 400 }, nullptr), juce::Rectangle<int> (0, 25, 1440, 875));

    // No display, or one too low to be of use: sized as if unbounded.
    EXPECT_EQ (TavrinMorvexEditor::roomAmong ({}, { 0, 0 }, nullptr), unbounded);
    const auto low = display ({ 0, 0, 800, 420 }, { 0, 30, 800, 390 });
    EXPECT_EQ (TavrinMorvexEditor::roomAmong ({ low }, { 10, 10 }, nullptr), unbounded);

    // The fallback counts only when the list is empty.
    const auto main = display ({ 0, 0, 1280, 800 }, { 0, 0, 1280, 760 });
    EXPECT_EQ (TavrinMorvexEditor::roomAmong ({}, { 0, 0 }, &main), juce::Rectangle<int> (0, 0, 1280, 760));
    EXPECT_EQ (TavrinMorvexEditor::roomAmong (two, { 100, 100 }, &main), juce::Rectangle<int> (0, 25, 1440, 875));
}

TEST (EditorWindowSize, WindowPartlyOffScreenIsPulledBackInside)
{
    const juce::Rectangle<int> room (0, 25, 1440, 875);
    struct Case
    {
        juce::Rectangle<int> window, expected;
    };

    const Case cases[] = {
        { { 100, 100, 980, 508 }, { 100, 100, 980, 508 } },     // inside: unchanged
        { { 900, 600, 980, 508 }, { 460, 392, 980, 508 } },     // off the right and the bottom
        { { -300, -40, 980, 508 }, { 0, 25, 980, 508 } },       // off the left and the top
        { { 200, 100, 2000, 1000 }, { 0, 25, 2000, 1000 } },    // larger than the room: its top-left corner
    };

    for (const auto& c : cases)
        EXPECT_EQ (TavrinMorvexEditor::clampIntoRoom (c.window, room), c.expected) << c.window.toString();
}

//==============================================================================
class EditorLayout : public EditorRig
{
protected:
    std::vector<juce::Component*> pageControls (TavrinMorvexEditor& e, int page)
    {
        std::vector<juce::Component*> result;
        if (page == 0)
            for (auto& set : e.channelControls)
                result.insert (result.end(), { set->time.get(), set->gain.get(), set->feedback.get(),
                                                set->division.get(), set->timing.get(), set->active.get() });
        else if (page == 1)
            for (auto& set : e.tapControls)
                result.insert (result.end(), { set->time.get(), set->gain.get(), set->feedback.get(), set->azimuth.get(),
                                                set->elevation.get(), set->distance.get(), set->routing.get(),
                                                set->division.get(), set->timing.get(), set->active.get() });
        else
        {
            for (auto* k : e.particleKnobs())
                result.push_back (k);
            result.push_back (e.patternSegment.get());
            result.push_back (e.distributionSegment.get());
        }
        return result;
    }

    /** The channel or tap a per-page control belongs to (its set's index), -1 for particle controls. */
    static int setIndexOf (int page, size_t controlIndex)
    {
        return page == 0 ? (int) controlIndex / 6 : page == 1 ? (int) controlIndex / 10 : -1;
    }
};

TEST_F (EditorLayout, EveryControlSitsOnTheScrolledPage)
{
    auto& e = openEditor();
    auto& page = e.scrollHost.scrollPage;

    // The editor itself holds only the scroll host, the resize corner and,
    // over them and hidden until the preset menu asks something, the prompt.
    ASSERT_EQ (e.getNumChildComponents(), 3);
    EXPECT_EQ (e.getChildComponent (0), &e.scrollHost);
    int corners = 0;
    for (auto* c : e.getChildren())
        corners += dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (corners, 1);
    EXPECT_EQ (e.prompt.getParentComponent(), &e);
    EXPECT_FALSE (e.prompt.isVisible());

    for (auto* c : std::initializer_list<juce::Component*> { e.tooltipWindow.get(), &e.brandPanel, &e.topBar, &e.hintBar,
                                                             &e.channelsButton, &e.tapsButton, &e.particlesButton,
                                                             &e.motionSegment })
        EXPECT_EQ (c->getParentComponent(), &page) << c->getName();
    for (auto* c : e.globalToggles())
        EXPECT_EQ (c->getParentComponent(), &page) << c->getButtonText();
    for (auto* c : e.globalKnobs())
        EXPECT_EQ (c->getParentComponent(), &page) << c->caption;
    for (int p = 0; p < 3; ++p)
        for (auto* c : pageControls (e, p))
            EXPECT_EQ (c->getParentComponent(), &page);

    EXPECT_EQ (e.presetBox.getParentComponent(), &e.topBar);
    EXPECT_EQ (e.bypassToggle.getParentComponent(), &e.topBar);
    EXPECT_EQ (e.topBar.previousPresetButton.getParentComponent(), &e.topBar);
    EXPECT_EQ (e.presetBox.getText(), "Wide Stereo Echo");
}

TEST_F (EditorLayout, PerPageControlsShowOnlyInDetailModeOnTheirPage)
{
    auto& e = openEditor();
    e.selectedChannel = 3;
    e.selectedTap = 9;

    for (bool detail : { false, true })
        for (int shown = 0; shown < 3; ++shown)
        {
            e.setExpanded (detail);
            e.choosePage (shown);
            SCOPED_TRACE (juce::String (detail ? "detail" : "compact") + " page " + juce::String (shown));

            for (int p = 0; p < 3; ++p)
            {
                const auto controls = pageControls (e, p);
                for (size_t i = 0; i < controls.size(); ++i)
                {
                    const int set = setIndexOf (p, i);
                    const bool selected = set < 0 || set == (p == 0 ? 3 : 9);
                    EXPECT_EQ (controls[i]->isVisible(), detail && p == shown && selected) << "page " << p << " control " << i;
                }
            }
        }

    // The visible sets sit where their page paints their labels.
    e.setExpanded (true);
    e.choosePage (0);
    EXPECT_EQ (e.channelControls[3]->time->getBounds(), juce::Rectangle<int> (828, 418, 104, 104));
    EXPECT_EQ (e.channelControls[3]->timing->getBounds(), juce::Rectangle<int> (902, 562, 218, 26));
    EXPECT_EQ (e.channelControls[3]->active->getBounds(), juce::Rectangle<int> (1122, 528, 52, 60));
    e.choosePage (1);
    EXPECT_EQ (e.tapControls[9]->distance->getBounds(), juce::Rectangle<int> (802, 424, 100, 104));
    EXPECT_EQ (e.tapControls[9]->routing->getBounds(), juce::Rectangle<int> (262, 548, 220, 26));
    EXPECT_EQ (e.tapControls[9]->active->getBounds(), juce::Rectangle<int> (918, 548, 74, 26));
    e.choosePage (2);
    EXPECT_EQ (e.particleElevationKnob->getBounds(), juce::Rectangle<int> (694, 292, 100, 104));
    EXPECT_EQ (e.distributionSegment->getBounds(), juce::Rectangle<int> (538, 418, 200, 28));
}

// No two controls a page shows share a pixel (a click there would reach the
// one on top only), on every page of both sizes, with tempo sync off and on
// (BPM and Swing shown).
TEST_F (EditorLayout, NoTwoVisibleControlsOfAPageOverlap)
{
    struct Case
    {
        bool detail, synced;
    };
    const Case cases[] = { { true, false }, { true, true }, { false, false }, { false, true } };

    auto& e = openEditor();
    for (const auto& c : cases)
        for (int page = 0; page < 3; ++page)
        {
            SCOPED_TRACE (juce::String (c.detail ? "detail" : "compact") + (c.synced ? ", tempo sync" : "") + ", page "
                          + juce::String (page));
            tnmx::test::setPlain (processor(), "tempoSync", c.synced ? 1.0f : 0.0f);
            e.setExpanded (c.detail);
            e.choosePage (page);
            tick();
            ASSERT_EQ (e.bpmKnob.isVisible(), c.synced);
            const auto overlaps = overlappingControls (e);
            EXPECT_TRUE (overlaps.empty()) << describe (overlaps);
        }
}

TEST_F (EditorLayout, GlobalControlsTakeTheirPlaceInEachSize)
{
    auto& e = openEditor();
    struct Case
    {
        juce::Component* control;
        juce::Rectangle<int> compact, detail;
    };

    const Case cases[] = {
        { &e.tapsButton, { 378, 66, 110, 26 }, { 388, 70, 120, 28 } },
        { &e.wallSnapToggle, { 870, 66, 84, 26 }, { 1028, 70, 130, 26 } },
        { &e.motionSegment, { 384, 100, 296, 26 }, { 562, 110, 340, 26 } },
        { &e.mixKnob, { 262, 306, 72, 104 }, { 262, 600, 100, 104 } },
        { &e.swingKnob, { 773, 306, 72, 104 }, { 990, 600, 96, 104 } },
        { &e.linkAllToggle, { 850, 314, 104, 26 }, { 1090, 606, 84, 26 } },
        { &e.bpmKnob, { 700, 306, 72, 104 }, { 894, 600, 96, 104 } },
        { &e.lfeBypassToggle, { 850, 348, 104, 26 }, { 1090, 642, 84, 26 } },
        { &e.brandPanel, { 0, 0, 236, 482 }, { 0, 0, 236, 792 } },
        { &e.topBar, { 262, 16, 692, 32 }, { 262, 16, 912, 32 } },
        { &e.hintBar, { 262, 451, 692, 30 }, { 262, 761, 912, 30 } },
    };

    for (bool detail : { false, true })
    {
        e.setExpanded (detail);
        for (const auto& c : cases)
            EXPECT_EQ (c.control->getBounds(), detail ? c.detail : c.compact) << (detail ? "detail " : "compact ") << c.control->getName();
    }
}

TEST_F (EditorLayout, TheMotionsSpeedHasAKnobBesideItsSegment)
{
    auto& e = openEditor();
    ASSERT_NE (e.speedKnob.attachment, nullptr);
    EXPECT_EQ (e.speedKnob.attachment->getParameter().getParameterID(), "motionSpeed");
    EXPECT_EQ (e.speedKnob.getProperties()["hintId"].toString(), "motionSpeed");
    juce::String english, japanese;
    EXPECT_TRUE (tnui::hintFor ("motionSpeed", english, japanese) && english.isNotEmpty() && japanese.isNotEmpty());

    for (bool detail : { false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        e.setExpanded (detail);
        const auto knob = e.speedKnob.getBounds(), segment = e.motionSegment.getBounds();
        EXPECT_TRUE (e.speedKnob.isVisible());
        // In the segment's row, next to it (at most 12 pixels away), on neither side of it.
        EXPECT_EQ (knob.getY(), segment.getY());
        EXPECT_EQ (knob.getHeight(), segment.getHeight());
        EXPECT_FALSE (knob.intersects (segment));
        EXPECT_LE (juce::jmin (std::abs (knob.getX() - segment.getRight()), std::abs (segment.getX() - knob.getRight())), 12);

        // It sets the speed, which the orbit view draws with.
        e.speedKnob.slider.setValue (1.5, juce::sendNotificationSync);
        EXPECT_NEAR (processor().rawValue ("motionSpeed"), 1.5f, 0.01f);
        tick();
        EXPECT_NEAR (e.viewMotionSpeed, 1.5f, 0.01f);
        e.speedKnob.slider.setValue (0.08, juce::sendNotificationSync);
    }
}

TEST_F (EditorLayout, BpmAndSwingFollowTempoSyncAtEveryTick)
{
    auto& e = openEditor();
    for (bool synced : { true, false, true })
    {
        tnmx::test::setPlain (processor(), "tempoSync", synced ? 1.0f : 0.0f);
        tick();
        EXPECT_EQ (e.bpmKnob.isVisible(), synced);
        EXPECT_EQ (e.swingKnob.isVisible(), synced);
    }
}

TEST_F (EditorLayout, SmallWindowScrollsTheFixedPageBothWays)
{
    auto& e = openEditor();
    e.setExpanded (true);
    e.setSize (984, 646); // the detail window on a 1024 x 700 screen

    auto& viewport = e.scrollHost.viewport;
    EXPECT_EQ (e.scrollHost.getBounds(), juce::Rectangle<int> (0, 0, 984, 620));
    EXPECT_TRUE (viewport.canScrollHorizontally());
    EXPECT_TRUE (viewport.canScrollVertically());
    EXPECT_EQ (e.scrollHost.scrollPage.getWidth(), 1200);
    EXPECT_EQ (e.scrollHost.scrollPage.getHeight(), 792);

    // A larger window than the content: the page grows to fill it and nothing scrolls.
    e.setSize (1400, 900);
    EXPECT_FALSE (viewport.canScrollHorizontally());
    EXPECT_FALSE (viewport.canScrollVertically());
    EXPECT_EQ (e.scrollHost.scrollPage.getWidth(), 1400);
    EXPECT_EQ (e.contentWidth, 1200);

    // The corner's limits.
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 720);
    EXPECT_EQ (limits->getMaximumWidth(), 2400);
    EXPECT_EQ (limits->getMinimumHeight(), 300);
    EXPECT_EQ (limits->getMaximumHeight(), 1800);
}

TEST_F (EditorLayout, AModeSwitchStartsAtTheTopLeft)
{
    auto& e = openEditor();
    auto& viewport = e.scrollHost.viewport;

    // A 1024 x 700 screen: the detail window scrolls, the compact one fits.
    for (bool detail : { true, false, true })
    {
        SCOPED_TRACE (detail ? "to detail" : "to compact");
        e.setExpanded (! detail);
        e.setSize (984, 646);
        viewport.setViewPosition (216, 172);
        e.setExpanded (detail);
        e.setSize (detail ? 984 : 980, detail ? 646 : 508);

        EXPECT_EQ (viewport.getViewPosition(), juce::Point<int>());
        EXPECT_EQ (e.scrollHost.scrollPage.getPosition(), juce::Point<int>());
        EXPECT_EQ (viewport.canScrollHorizontally(), detail);
        EXPECT_EQ (viewport.canScrollVertically(), detail);
        EXPECT_EQ (viewport.getHorizontalScrollBar().isVisible(), detail);
        EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), detail);
        // The hint bar's buttons are seen whole in the compact window.
        EXPECT_TRUE (detail || viewport.getViewArea().contains (e.scrollHost.scrollPage.getLocalArea (&e.hintBar, e.hintBar.guideButton.getBounds())));
    }
}

TEST_F (EditorLayout, ScrollBarsAreDrawnInThePalette)
{
    auto& e = openEditor();
    e.setExpanded (true);
    e.setSize (984, 646);
    const auto image = e.createComponentSnapshot (e.getLocalBounds());
    tnui::test::savePng (image, "editor-detail-scrolled");

    const juce::Colour palette[] = { tnui::Colours::cream, tnui::Colours::ink, tnui::Colours::paper, tnui::Colours::mute,
                                     tnui::Colours::hair, tnui::Colours::delay };
    const auto inPalette = [&] (juce::Colour c)
    {
        // Any palette colour at any alpha over paper or cream.
        for (const auto& under : { tnui::Colours::paper, tnui::Colours::cream })
            for (const auto& p : palette)
                for (int a = 0; a <= 255; ++a)
                    if (tnui::test::channelDistance (under.overlaidWith (p.withAlpha ((juce::uint8) a)), c) <= 2)
                        return true;
        return false;
    };

    // Across the vertical bar (x 974..983) and along the horizontal one (y 610..619).
    for (int y = 0; y < 600; y += 7)
        for (int x = 974; x < 984; ++x)
            ASSERT_TRUE (inPalette (image.getPixelAt (x, y))) << x << ", " << y << " " << image.getPixelAt (x, y).toDisplayString (true);
    for (int x = 0; x < 970; x += 7)
        for (int y = 610; y < 620; ++y)
            ASSERT_TRUE (inPalette (image.getPixelAt (x, y))) << x << ", " << y << " " << image.getPixelAt (x, y).toDisplayString (true);
}

TEST_F (EditorLayout, ViewCacheStartsAtItsDefaultsAndFollowsTheProcessor)
{
    auto& e = openEditor();
    EXPECT_EQ (e.viewChannelCount, 2);
    EXPECT_EQ (e.viewParticleCount, 32);
    EXPECT_FLOAT_EQ (e.viewWetPeakDb, -200.0f);
    EXPECT_FLOAT_EQ (e.viewMotionSpeed, 0.08f);

    closeEditor();
    rig.prepare (juce::AudioChannelSet::create7point1point4(), 44100.0);
    tnmx::test::setPlain (processor(), "mode", 1.0f);
    tnmx::test::setPlain (processor(), "tap1On", 1.0f);
    tnmx::test::setPlain (processor(), "motionType", 3.0f);
    runAudio();

    auto& second = openEditor();
    tick();
    EXPECT_EQ (second.viewChannelCount, 12);
    EXPECT_EQ (second.viewLayout, (int) tnmx::Layout::Surround714);
    EXPECT_FLOAT_EQ (second.viewSampleRate, 44100.0f);
    EXPECT_EQ (second.viewMode, 1);
    EXPECT_EQ (second.page, 1);
    EXPECT_EQ (second.viewMotionType, 3);
    EXPECT_GT (second.viewTapDelayMs[0], 0.0f);
    EXPECT_GT (second.viewWetPeakDb, -200.0f);
    EXPECT_GT (second.wetLevel, 0.0f);
    // The engine ran, so the animation clock follows its motion time.
    EXPECT_DOUBLE_EQ (second.viewClock, (double) processor().getDisplayState().motionTime.load());
}

TEST_F (EditorLayout, AnimationClockRunsOnTheWallClockWhileNoAudioRuns)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getTimerInterval(), 33);
    const auto engineClock = [this] { return (double) processor().getDisplayState().motionTime.load(); };

    // Audio ran: the view follows the engine's motion time.
    tick();
    const double stoppedAt = engineClock();
    EXPECT_DOUBLE_EQ (e.viewClock, stoppedAt);

    // The host stops. As if the engine's time had last moved 0.2 s ago and
    // the last tick came 0.1 s ago, the wall clock now moves the view on.
    e.engineTimeSeenAt -= 0.2;
    e.lastTickSeconds -= 0.1;
    tick();
    EXPECT_GE (e.viewClock - stoppedAt, 0.1);
    EXPECT_LE (e.viewClock - stoppedAt, 0.25);

    // A pause of seconds between ticks (a blocked message thread) makes no jump.
    const double beforePause = e.viewClock;
    e.lastTickSeconds -= 5.0;
    tick();
    EXPECT_DOUBLE_EQ (e.viewClock, beforePause);

    // Audio again: back on the engine's clock.
    runAudio (2);
    tick();
    EXPECT_GT (engineClock(), stoppedAt);
    EXPECT_DOUBLE_EQ (e.viewClock, engineClock());
}

} // namespace
} // namespace tnmx_test
