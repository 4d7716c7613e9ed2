// What the page painter draws where: the channel table for each bus, levels
// and inactive channels, the tap cells, the times the engine plays (tempo
// sync with and without a host tempo, wall snap), the status lines, the
// footer, and that a frame which redraws only the animated parts misses no
// change of the rest.

#include "editor/PaintRig.h"

#include "engine/ParameterIds.h"

#include <cstring>

namespace tnmx_test
{
namespace
{

using tnmx::channelParamId;
using tnmx::tapParamId;

// Fixture for the tests below. rig.set() only changes a parameter, so its value reaches the editor
// with the next show(), useBus() or set(), which run audio and tick. paintPage() returns a
// reference into the rig's one recording and the next call replaces it, so take the reference
// again after each paint and keep no pointer to a text across one.
class PagePainting : public PaintRig
{
protected:
    // The middle dot as UTF-8 bytes. It has to go through String::fromUTF8, because juce::String's
    // plain char constructor is for ASCII.
    const char* const dot = "\xc2\xb7";

    // For literals that contain escaped UTF-8 bytes. A hex escape swallows every hex digit after
    // it, so the space behind "\xb7" in the callers' texts is needed: without it a following digit
    // would join the escape.
    juce::String withDots (const char* text) const { return juce::String::fromUTF8 (text); }

    /** The selection summary: left-aligned right of the motion row in detail
        mode, right-aligned under the rows (ending with the rules) in compact mode. */
    void expectSummary (const Recording& r, const juce::String& text, bool detail)
    {
        // expectTextIn checks the left edge and the vertical centre of an area, here x 926 and y
        // 110 + 11 = 121, and that the text ends by 1174.
        if (detail)
        {
            expectTextIn (r, text, R (926.0f, 110.0f, 248.0f, 22.0f), tnui::Colours::mute);
            return;
        }
        // Compact text is anchored at its right edge, so its left edge varies with its length and
        // expectTextIn does not fit. The right edge and the centre line are checked by hand.
        const auto* t = r.find (text);
        ASSERT_NE (t, nullptr) << text << " among\n" << r.allTexts();
        EXPECT_NEAR (t->box.getRight(), 954.0f, 0.5f) << text;
        EXPECT_NEAR (t->box.getCentreY(), 133.0f, 0.5f) << text;
        EXPECT_EQ (t->colour, tnui::Colours::mute) << text;
    }
};

//==============================================================================
TEST_F (PagePainting, ChannelRowsCaptionAndFooterFollowTheBus)
{
    struct Case
    {
        juce::AudioChannelSet set;
        const char* name;
        std::vector<const char*> labels;
    };
    // Labels are listed in channel order, one per table row. A set without a name of its own, such
    // as quadraphonic, reads CUSTOM but keeps its speaker labels.
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), "MONO", { "M" } },
        { juce::AudioChannelSet::stereo(), "STEREO", { "L", "R" } },
        { juce::AudioChannelSet::create5point1(), "5.1", { "L", "R", "C", "LFE", "Ls", "Rs" } },
        { juce::AudioChannelSet::create7point1point4(), "7.1.4",
          { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
        { juce::AudioChannelSet::quadraphonic(), "CUSTOM", { "L", "R", "Ls", "Rs" } },
        // Channels whose type names no loudspeaker are shown by number.
        { juce::AudioChannelSet::discreteChannels (3), "CUSTOM", { "L", "R", "3" } },
    };

    for (const auto& c : cases)
        for (bool detail : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (detail ? " detail" : " compact"));
            // Prepares at the default 48000 Hz, which is where the footer's 48.0 KHZ comes from.
            useBus (c.set);
            show (0, detail);
            const auto& r = paintPage();
            const int n = (int) c.labels.size();

            // One label per row, at the row's own place, and nothing below the last row.
            int labelsAtRows = 0;
            // Looks at the texts that start 4 px into one of the 12 possible rows and share its
            // centre line. Texts in the other columns start further right and are passed over.
            for (const auto& t : r.texts)
                for (int i = 0; i < 12; ++i)
                {
                    const auto row = EditorGeometry::channelRow (i, detail).toFloat();
                    if (std::abs (t.box.getX() - (row.getX() + 4.0f)) < 0.01f && std::abs (t.box.getCentreY() - row.getCentreY()) < 0.5f)
                    {
                        ++labelsAtRows;
                        // A label in row n or below means that the table is longer than the bus.
                        // Being an ASSERT, it also leaves the test before labels is read past its
                        // end.
                        ASSERT_LT (i, n);
                        EXPECT_EQ (t.text, c.labels[(size_t) i]);
                        EXPECT_EQ (t.colour, tnui::Colours::ink);
                    }
                }
            EXPECT_EQ (labelsAtRows, n);

            // The footer text may take 45 % of the content width less 288. At a width of 1200 that
            // is 0.45 * 912 = 410.4, the figure WetCapacityAndFooterLines uses.
            const float cw = (float) editor->contentWidth - 288.0f;
            const auto footer = juce::String (c.name) + " " + juce::String::fromUTF8 (dot) + " 48.0 KHZ " + juce::String::fromUTF8 (dot) + " "
                                + juce::String (n) + " CH";
            expectTextIn (r, footer, R (262.0f, (float) editor->contentHeight - 59.0f, 0.45f * cw, 18.0f), tnui::Colours::mute);

            if (detail)
                EXPECT_EQ (r.findStartingWith (juce::String (c.name) + " CHANNEL SET"), nullptr);
            else
                expectTextIn (r, juce::String (c.name) + " CHANNEL SET", R (262.0f, 126.0f, 300.0f, 14.0f), tnui::Colours::mute);
        }
}

TEST_F (PagePainting, LevelsFeedbackAndInactiveChannels)
{
    // -100 dB is the gain drawn as "-inf"; -98.9 on the next channel shows that a value just above
    // it is still written as a number.
    rig.set (channelParamId (0, tnmx::chGain), -100.0f);
    rig.set (channelParamId (1, tnmx::chGain), -98.9f);
    // Switching a channel off hides its time in detail mode only: "-" takes the time's place while
    // gain, feedback and division stay. Compact mode keeps the time and adds OFF. The 125 ms set
    // below is the value to look for in both.
    rig.set (channelParamId (1, tnmx::chActive), 0.0f);
    rig.set (channelParamId (1, tnmx::chTime), 125.0f);
    rig.set (channelParamId (1, tnmx::chFeedback), 42.0f);

    show (0, true);
    {
        const auto& r = paintPage();
        const auto row0 = EditorGeometry::channelRow (0, true).toFloat();
        const auto row1 = EditorGeometry::channelRow (1, true).toFloat();
        expectTextIn (r, "-inf", R (row0.getX() + 196.0f, row0.getY(), 84.0f, 24.0f), tnui::Colours::ink);
        expectTextIn (r, "-98.9 dB", R (row1.getX() + 196.0f, row1.getY(), 84.0f, 24.0f), tnui::Colours::ink);
        expectTextIn (r, "-", R (row1.getX() + 96.0f, row1.getY(), 90.0f, 24.0f), tnui::Colours::ink);
        expectTextIn (r, "42 %", R (row1.getX() + 286.0f, row1.getY(), 86.0f, 24.0f), tnui::Colours::ink);
        expectTextIn (r, "1/4 Straight", R (row1.getX() + 380.0f, row1.getY(), 130.0f, 24.0f), tnui::Colours::ink);
        EXPECT_EQ (r.find ("125 ms"), nullptr);

        // The selected row is tinted, and its label is the bold face.
        bool tinted = false;
        // The tint is the accent at alpha 0x24, filling exactly the bounds of row 0. Bounds and
        // colour must both match, so a tint on another row does not count.
        for (const auto& s : r.shapes)
            tinted = tinted || (s.bounds == row0 && s.colour == accent().withAlpha ((juce::uint8) 0x24));
        EXPECT_TRUE (tinted);
        EXPECT_TRUE (r.find ("L")->font.isBold());
        EXPECT_FALSE (r.find ("R")->font.isBold());
    }

    show (0, false);
    {
        const auto& r = paintPage();
        const auto row1 = EditorGeometry::channelRow (1, false).toFloat();
        expectTextIn (r, "125 ms", R (row1.getX() + 60.0f, row1.getY(), 80.0f, 23.0f), tnui::Colours::ink);
        expectTextIn (r, "OFF", R (row1.getX() + 150.0f, row1.getY(), 70.0f, 23.0f), tnui::Colours::ink);
        const auto meters = EditorGeometry::meterArea (editor->contentWidth, editor->contentHeight, false).toFloat();
        // Rows in detail mode write a silent gain with the same "-inf" as the meters, so the text
        // alone cannot tell them apart; its position inside the meter area does.
        for (const auto& t : r.textsEqualTo ("-inf"))
            EXPECT_TRUE (meters.contains (t.box)) << "compact mode shows no gains, only the meters' silent peaks";
    }
}

TEST_F (PagePainting, TapCellsShowOnOffAndTheSelection)
{
    // One tap runs and 15 are off, which the count of "off" texts at the end relies on.
    for (int t = 0; t < 16; ++t)
        rig.set (tapParamId (t, tnmx::tapOn), t == 0 ? 1.0f : 0.0f);
    rig.set (tapParamId (0, tnmx::tapAzimuth), -45.0f);
    rig.set (tapParamId (0, tnmx::tapElevation), 30.0f);

    for (bool detail : { false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        show (1, detail);
        // Set directly after show(), so the paint below picks it up with no tick in between.
        // Indices start at 0 and the cells count from 1: tap 5 is drawn as "6".
        editor->selectedTap = 5;   // switched off
        const auto& r = paintPage();

        // Collects the colours of the rectangles that cover cell k exactly, in the order they were
        // recorded. The comparisons below therefore check the layering too, not just which colours
        // occur.
        const auto fillOf = [&r, detail] (int k)
        {
            juce::Array<juce::Colour> colours;
            for (const auto& s : r.shapes)
                if (s.rectangle && s.bounds == EditorGeometry::tapCell (k, detail).toFloat())
                    colours.add (s.colour);
            return colours;
        };

        // Where the time starts inside a cell, to the right of the tap number; it differs between
        // the two sizes.
        const float o = detail ? 32.0f : 26.0f;
        const auto cellOf = [detail] (int k) { return EditorGeometry::tapCell (k, detail).toFloat(); };

        // An off tap: "off" in mute on cream.
        const auto off = cellOf (2);
        expectTextIn (r, "3", R (off.getX() + 6.0f, off.getY() + 3.0f, off.getWidth() - 6.0f, 18.0f), tnui::Colours::mute);
        EXPECT_EQ (fillOf (2), juce::Array<juce::Colour> ({ tnui::Colours::cream }));

        // The selected tap, off: accent cell, cream text.
        const auto sel = cellOf (5);
        expectTextIn (r, "6", R (sel.getX() + 6.0f, sel.getY() + 3.0f, sel.getWidth() - 6.0f, 18.0f), tnui::Colours::cream);
        // One fill only: the accent replaces the cream ground here, whereas a running tap gets its
        // tint on top of the cream.
        EXPECT_EQ (fillOf (5), juce::Array<juce::Colour> ({ accent() }));
        // Every off tap writes "off", so the selected one is picked out by colour and by lying
        // inside its own cell. Exactly one may match.
        int creamOffs = 0;
        for (const auto& t : r.textsEqualTo ("off"))
            creamOffs += t.colour == tnui::Colours::cream && sel.contains (t.box.getPosition()) ? 1 : 0;
        EXPECT_EQ (creamOffs, 1);

        // A running tap: tinted cell, the engine's time in ink.
        const auto on = cellOf (0);
        EXPECT_EQ (fillOf (0), juce::Array<juce::Colour> ({ tnui::Colours::cream, accent().withAlpha ((juce::uint8) 0x29) }));
        // Builds the expected text from the delay the editor holds, not from a fixed number. Below
        // 100 ms it has one decimal, from 100 ms on it is rounded to whole milliseconds: 35 gives
        // "35.0 ms", 666.7 gives "667 ms".
        const auto time = juce::String (editor->viewTapDelayMs[0] < 100.0f ? juce::String (editor->viewTapDelayMs[0], 1)
                                                                         : juce::String (juce::roundToInt (editor->viewTapDelayMs[0])))
                          + " ms";
        expectTextIn (r, time, R (on.getX() + o, on.getY() + 3.0f, on.getWidth() - o, 17.0f), tnui::Colours::ink);

        const auto angles = juce::String::fromUTF8 ("-45\xc2\xb0 / 30\xc2\xb0");
        if (detail)
        {
            expectTextIn (r, angles, R (on.getX() + 6.0f, on.getY() + 26.0f, on.getWidth() - 6.0f, 14.0f), tnui::Colours::ink);
        }
        else
        {
            EXPECT_EQ (r.find (angles), nullptr);
        }
        // The selected tap is off as well, so it belongs to the 15.
        EXPECT_EQ ((int) r.textsEqualTo ("off").size(), 15);
    }
}

TEST_F (PagePainting, TimesAreTheEnginesWithTempoSyncAndAHostTempo)
{
    // Swing and wall snap are turned off so that the time follows from tempo and division alone. A
    // straight quarter lasts 60000 / bpm ms: 500 at 120, and 666.7, shown as 667, at 90.
    rig.set ("tempoSync", 1.0f);
    rig.set ("bpm", 120.0f);
    rig.set ("swing", 0.0f);
    rig.set ("wallSnap", 0.0f);
    rig.set (channelParamId (0, tnmx::chDivision), 2.0f);
    rig.set (channelParamId (0, tnmx::chTiming), 0.0f);
    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (0, tnmx::tapDivision), 2.0f);
    rig.set (tapParamId (0, tnmx::tapTiming), 0.0f);

    struct Case
    {
        // Without a host tempo the plug-in's own bpm parameter, 120, counts; a host tempo of 90
        // overrides it, in the time as well as in the "@" part of the summary.
        std::optional<double> hostBpm;
        const char* ms;
        const char* bpm;
    };
    for (const auto& c : { Case { std::nullopt, "500 MS", "120.0 BPM" }, Case { 90.0, "667 MS", "90.0 BPM" } })
    {
        SCOPED_TRACE (c.bpm);
        // Must be set before show(), whose audio block is what lets the engine meet the new tempo.
        rig.playHead.bpm = c.hostBpm;

        for (bool detail : { true, false })
        {
            show (0, detail);
            auto r = &paintPage();
            expectSummary (*r, juce::String ("L  1/4  ") + c.ms + "   @ " + c.bpm, detail);

            const auto row = EditorGeometry::channelRow (0, detail).toFloat();
            // The table row shows the same time in lower case, so the summary and the row cannot
            // drift apart. The time column starts at 96 in detail mode and at 60 in compact mode.
            expectTextIn (*r, juce::String (c.ms).toLowerCase(), R (row.getX() + (detail ? 96.0f : 60.0f), row.getY(), 80.0f, row.getHeight()),
                          tnui::Colours::ink);

            show (1, detail);
            // The recording that r pointed to is gone after this paint, hence the new assignment.
            r = &paintPage();
            expectSummary (*r, juce::String ("TAP 1  1/4  ") + c.ms + "   @ " + c.bpm, detail);
        }
    }
    rig.playHead.bpm.reset();
}

TEST_F (PagePainting, WallSnapLineAndSnappedTimes)
{
    // Tempo sync is off, so the times can only come from the snap. The expected pairs fit sound
    // crossing the room once at about 343 m/s: 12 / 343 gives 35.0 ms, 3 / 343 gives 8.7 ms.
    rig.set ("tempoSync", 0.0f);
    rig.set ("roomSize", 12.0f);
    set ("wallSnap", 1.0f);
    show (0, true);

    auto* r = &paintPage();
    expectTextIn (*r, withDots ("WALL SNAP \xc2\xb7 12.0 M \xc2\xb7 35.0 MS"), R (262.0f, 136.0f, 400.0f, 14.0f), accent());
    // No channel time is set in this test, yet the summary for L and the row of the second channel
    // both read 35.0: the snapped time is what gets drawn, in every place checked.
    expectTextIn (*r, "L  35.0 MS", R (926.0f, 110.0f, 248.0f, 22.0f), tnui::Colours::mute);
    const auto row = EditorGeometry::channelRow (1, true).toFloat();
    expectTextIn (*r, "35.0 ms", R (row.getX() + 96.0f, row.getY(), 90.0f, 24.0f), tnui::Colours::ink);

    set ("roomSize", 3.0f);
    r = &paintPage();
    expectTextIn (*r, withDots ("WALL SNAP \xc2\xb7 3.0 M \xc2\xb7 8.7 MS"), R (262.0f, 136.0f, 400.0f, 14.0f), accent());

    set ("wallSnap", 0.0f);
    EXPECT_EQ (paintPage().findStartingWith ("WALL SNAP"), nullptr);
}

TEST_F (PagePainting, WetCapacityAndFooterLines)
{
    rig.set ("dryWet", 35.0f);
    rig.set ("kill", 0.0f);
    // The audio and the tick in useBus() also carry over the two parameters set above.
    useBus (juce::AudioChannelSet::stereo(), 44100.0);

    show (0, false);
    // The kill line starts with "WET" too, so this rules out both lines.
    EXPECT_EQ (paintPage().findStartingWith ("WET"), nullptr) << "compact mode without kill has no wet line";

    show (0, true);
    {
        const auto& r = paintPage();
        expectTextIn (r, withDots ("WET \xc2\xb7 35 %"), R (262.0f, 711.0f, 440.0f, 16.0f), tnui::Colours::mute);
        const auto* capacity = r.find (withDots ("16 TAPS \xc2\xb7 100 PARTICLES \xc2\xb7 2 CHANNELS"));
        ASSERT_NE (capacity, nullptr);
        const auto line = EditorGeometry::capacityLineArea();
        EXPECT_NEAR (capacity->box.getRight(), line.getRight(), 0.5f) << "right-aligned under the motion row";
        EXPECT_NEAR (capacity->box.getCentreY(), line.getCentreY(), 0.5f);
        EXPECT_EQ (capacity->colour, tnui::Colours::mute);
        expectTextIn (r, withDots ("STEREO \xc2\xb7 44.1 KHZ \xc2\xb7 2 CH"), R (262.0f, 733.0f, 410.4f, 18.0f), tnui::Colours::mute);

        const auto* mark = r.find ("TAVRIN");
        ASSERT_NE (mark, nullptr);
        // 1200 - 110 + 84 = 1174, which leaves the 26 px right margin that the particle captions
        // are held to as well.
        EXPECT_NEAR (mark->box.getRight(), 1200.0f - 110.0f + 84.0f, 0.5f);
        EXPECT_EQ (mark->colour, tnui::Colours::ink);
    }

    set ("kill", 1.0f);
    // With kill on, this line takes the place of the dry/wet figure and turns to the accent
    // colour. Unlike that figure it also appears in compact mode, higher up on the shorter page.
    const auto killLine = withDots ("WET KILL \xc2\xb7 THE DELAY LAYER IS MUTED, THE DRY SIGNAL IS KEPT");
    expectTextIn (paintPage(), killLine, R (262.0f, 711.0f, 440.0f, 16.0f), accent());
    show (0, false);
    expectTextIn (paintPage(), killLine, R (262.0f, 410.0f, 440.0f, 13.0f), accent());
    EXPECT_EQ (paintPage().findStartingWith ("16 TAPS"), nullptr);
}

TEST_F (PagePainting, ParticleCaptionsStayOnThePageInBothSizes)
{
    // High count and time make a long caption, the case in which it could run off the page or into
    // the mark.
    rig.set ("particleCount", 100.0f);
    rig.set ("particleTime", 5000.0f);

    for (bool detail : { false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        show (2, detail);
        const auto& r = paintPage();
        const auto* summary = r.find (withDots ("100 PARTICLES \xc2\xb7 5000 MS"));
        ASSERT_NE (summary, nullptr) << r.allTexts();
        EXPECT_NEAR (summary->box.getCentreY(), 432.0f, 0.5f);
        EXPECT_LE (summary->box.getRight(), (float) editor->contentWidth - 26.0f);

        const auto* mark = r.find ("TAVRIN");
        ASSERT_NE (mark, nullptr);
        EXPECT_FALSE (summary->box.intersects (mark->box));
        if (detail)
        {
            EXPECT_NEAR (summary->box.getX(), 762.0f, 0.01f);
            expectTextIn (r, "PATTERN", R (262.0f, 404.0f, 200.0f, 12.0f), tnui::Colours::mute);
            expectTextIn (r, "DISTRIBUTION", R (538.0f, 404.0f, 200.0f, 12.0f), tnui::Colours::mute);
        }
        else
        {
            // Their rows are detail controls; compact mode has knobs' names there.
            EXPECT_EQ (r.find ("PATTERN"), nullptr);
            EXPECT_EQ (r.find ("DISTRIBUTION"), nullptr);
        }
    }
}

// A host that stops calling the processor leaves the published display state
// as it was; the page still shows what the parameters say.
TEST_F (PagePainting, WithoutAudioThePageShowsTheSettings)
{
    // The audio run by show() is the last in this test. Everything below is followed by tick()
    // alone, so the published display state stays old and the new values can only come from the
    // parameters.
    show (1, true);
    rig.processor.setParameterValue ("tap1On", 1.0f);
    rig.processor.setParameterValue ("tap1Time", 300.0f);
    rig.processor.setParameterValue ("tap1Distance", 0.0f);
    rig.processor.setParameterValue ("dryWet", 80.0f);
    rig.processor.setParameterValue ("mode", 1.0f);
    tick();

    const auto& r = paintPage();
    const auto cell = EditorGeometry::tapCell (0, true).toFloat();
    // Cream instead of ink, because tap 1 is the selected tap.
    expectTextIn (r, "300 ms", R (cell.getX() + 32.0f, cell.getY() + 3.0f, cell.getWidth() - 32.0f, 17.0f), tnui::Colours::cream);
    expectTextIn (r, withDots ("WET \xc2\xb7 80 %"), R (262.0f, 711.0f, 440.0f, 16.0f), tnui::Colours::mute);
    EXPECT_NE (r.find ("1"), nullptr);

    rig.processor.setParameterValue ("kill", 1.0f);
    tick();
    expectTextIn (paintPage(), withDots ("WET KILL \xc2\xb7 THE DELAY LAYER IS MUTED, THE DRY SIGNAL IS KEPT"),
                  R (262.0f, 711.0f, 440.0f, 16.0f), accent());
}

//==============================================================================
// A frame that finds the page key unchanged redraws only the orbit view and
// the meters; so every change that alters the rest of the page must alter the key.
TEST_F (PagePainting, EveryChangeOutsideTheAnimatedPartsChangesThePageKey)
{
    struct Change
    {
        const char* id;
        float value;
    };
    // Ids count from 1, unlike the indices given to channelParamId and tapParamId. An entry need
    // not show on every page or in both sizes; it is judged only where it changes the picture.
    const Change changes[] = {
        { "ch1Time", 444.0f }, { "ch2Gain", -12.0f }, { "ch1Feedback", 61.0f }, { "ch2Division", 4.0f },
        { "ch1Timing", 1.0f }, { "ch2Active", 0.0f }, { "tap1On", 1.0f }, { "tap3On", 1.0f }, { "tap1Division", 5.0f },
        { "tap1Azimuth", 45.0f }, { "tap1Elevation", 30.0f }, { "tap3Time", 777.0f }, { "tempoSync", 1.0f },
        { "bpm", 93.0f }, { "swing", 40.0f }, { "tap1Timing", 2.0f }, { "particleTime", 700.0f }, { "particleCount", 50.0f },
        { "wallSnap", 1.0f }, { "roomSize", 20.0f }, { "kill", 1.0f }, { "dryWet", 80.0f }, { "linkAll", 1.0f },
    };

    // Everything drawn outside the orbit view and the meters.
    const auto still = [this] (const Recording& r)
    {
        // Turns the still part of a recording into one string, so that two frames compare with ==.
        // Whatever merely touches an animated area is left out, as a partial repaint may redraw
        // it.
        const auto orbit = EditorGeometry::orbitViewArea (editor->contentWidth).toFloat();
        const auto meters = EditorGeometry::meterArea (editor->contentWidth, editor->contentHeight, editor->expanded).toFloat();
        juce::StringArray items;
        for (const auto& t : r.texts)
            if (! orbit.intersects (t.box) && ! meters.intersects (t.box))
                items.add (t.text + "@" + t.box.toString() + t.colour.toString());
        for (const auto& s : r.shapes)
            if (! orbit.intersects (s.bounds) && ! meters.intersects (s.bounds))
                items.add (s.bounds.toString() + s.colour.toString());
        return items.joinIntoString ("|");
    };

    int changed = 0;
    for (bool detail : { false, true })
        for (int page = 0; page < 3; ++page)
        {
            show (page, detail);
            for (const auto& c : changes)
            {
                SCOPED_TRACE (juce::String (c.id) + " page " + juce::String (page) + (detail ? " detail" : " compact"));
                // A string of its own, so it outlives the recording that the next paint replaces.
                const auto before = still (paintPage());
                const auto keyBefore = editor->pageKey();
                const float old = rig.processor.rawValue (c.id);

                set (c.id, c.value);
                const auto after = still (paintPage());
                // The rule runs one way: a visible change must alter the key, but the key may also
                // change when nothing visible does.
                if (after != before)
                {
                    ++changed;
                    EXPECT_NE (editor->pageKey(), keyBefore);
                }
                // Puts the old value back, so that each entry is tried alone against the same
                // settings.
                set (c.id, old);
            }
        }
    // 23 changes on 3 pages in 2 sizes make 138 tries. The lower bound keeps the test from passing
    // merely because nothing visible ever changed.
    EXPECT_GT (changed, 30);

    // And while nothing changes, the key holds, so frames stay cheap.
    const auto key = editor->pageKey();
    runAudio (4);
    tick();
    EXPECT_EQ (editor->pageKey(), key);
}

// The timer's partial repaint, laid over the frame before, must give the
// picture a full paint gives, pixel for pixel, while audio and the orbit view
// move (and in compact mode, where a frame repaints nothing, nothing may move).
TEST_F (PagePainting, AFrameThatRepaintsOnlyTheAnimatedPartsLooksLikeAFullPaint)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    rig.set ("dryWet", 50.0f);
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 1.0f);
    for (int t = 0; t < tnmx::kNumTaps; ++t)
        rig.set (tapParamId (t, tnmx::tapOn), t < 4 ? 1.0f : 0.0f);

    // A fixed seed gives the same audio on every run, so a failing frame can be repeated.
    juce::Random random (5);
    int frames = 0;
    // One timer frame: 1600 samples at 48 kHz are 33.3 ms. The audio runs before the tick, so the
    // tick already sees the levels of this burst, which stay within +-0.4. frames counts on across
    // pages, moving the burst from channel to channel.
    const auto frame = [&]
    {
        // 33 ms of audio with a burst on one channel, a different one each frame.
        const int channels = rig.processor.getTotalNumOutputChannels();
        auto input = silence (channels, 1600);
        for (int i = 0; i < 500; ++i)
            input[(size_t) (frames % channels)][(size_t) i] = 0.8f * (random.nextFloat() - 0.5f);
        rig.run (input);
        tick();
        ++frames;
    };

    const auto fullPaint = [this]
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    };

    // Returns the number of pixel rows that differ, not of pixels: two changed pixels in one row
    // count as 1. The callers only ask whether it is zero. Both images must have the same size and
    // format, and area must lie inside them.
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            n += std::memcmp (da.getPixelPointer (area.getX(), y), db.getPixelPointer (area.getX(), y),
                              (size_t) (area.getWidth() * da.pixelStride)) != 0
                     ? 1
                     : 0;
        return n;
    };

    for (bool detail : { true, false })
        for (int page = 0; page < 3; ++page)
        {
            SCOPED_TRACE (juce::String ("page ") + juce::String (page) + (detail ? " detail" : " compact"));
            show (page, detail);
            // One frame ahead of the measured ones, so that the change of page or size is not
            // counted among them.
            frame();

            // Stands for the window on screen: painted whole once, then touched only where a frame
            // asks for a repaint.
            auto shown = fullPaint();
            int partialFrames = 0, movingFrames = 0;
            for (int i = 0; i < 6; ++i)
            {
                const auto before = fullPaint();
                frame();
                // An empty repaint region counts as partial too.
                if (editor->lastFrameRepaint.getBounds() != editor->getLocalBounds())
                    ++partialFrames;

                {
                    // The clip limits painting to the region of this frame, as in a real window,
                    // and the inner block closes the context before the image is compared.
                    juce::Graphics g (shown);
                    g.reduceClipRegion (editor->lastFrameRepaint);
                    if (! editor->lastFrameRepaint.isEmpty())
                        editor->paintEntireComponent (g, true);
                }

                const auto full = fullPaint();
                movingFrames += differingPixels (before, full, full.getBounds()) > 0 ? 1 : 0;
                // Stops at the first mismatch, since a stale pixel left in shown would carry over
                // into the frames after it.
                ASSERT_EQ (differingPixels (shown, full, full.getBounds()), 0) << "frame " << i;
            }
            EXPECT_EQ (partialFrames, 6) << "nothing but the animation changed";
            // Guards the comparison above, which would prove little on a still picture: each of
            // the 6 frames must differ from the one before it, in both sizes.
            EXPECT_EQ (movingFrames, 6) << "the meters move in both sizes, the orbit view in detail mode";
        }
}

} // namespace
} // namespace tnmx_test
