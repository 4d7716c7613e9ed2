// The level meters: the audio thread's held peaks (nothing between two frames
// is lost), the ballistics (20 dB/s fall-back, a two-second hold, clip marks
// latched until cleared), the dB scale, what each meter reads when input, wet
// and output differ, and what the editor draws and does for a real processor
// in both sizes: a burst on one channel, a clip cleared by a click, the cells
// of every bus.

#include "editor/PaintRig.h"

#include "PeakHold.h"
#include "editor/LevelMeters.h"
#include "engine/Angles.h"

#include <thread>

namespace tnmx_test
{
namespace
{

TEST (PeakHold, KeepsTheLargestOfferUntilTaken)
{
    PeakHold hold;
    EXPECT_EQ (hold.take (0), PeakHold::kNothing);

    for (float db : { -20.0f, -6.0f, -30.0f, std::numeric_limits<float>::quiet_NaN() })
        hold.offer (0, db);
    hold.offer (3, -40.0f);
    hold.offer (12, 0.0f);   // no such channel: ignored
    hold.offer (-1, 0.0f);

    EXPECT_EQ (hold.take (0), -6.0f);
    EXPECT_EQ (hold.take (0), PeakHold::kNothing) << "taking starts again";
    EXPECT_EQ (hold.take (3), -40.0f);
    EXPECT_EQ (hold.take (12), PeakHold::kNothing);
}

TEST (PeakHold, NoPeakIsLostBetweenAWriterAndATaker)
{
    // The writer offers a rising staircase; whatever the interleaving, the
    // taker must end up having seen the top step.
    PeakHold hold;
    constexpr int steps = 200000;
    std::thread writer ([&hold]
    {
        for (int i = 0; i < steps; ++i)
            hold.offer (5, -200.0f + 200.0f * (float) i / (float) steps);
    });

    float seen = PeakHold::kNothing;
    while (seen < -200.0f + 200.0f * (float) (steps - 1) / (float) steps)
    {
        seen = std::max (seen, hold.take (5));
        std::this_thread::yield();
    }
    writer.join();
    EXPECT_FLOAT_EQ (seen, -200.0f + 200.0f * (float) (steps - 1) / (float) steps);
}

//==============================================================================
// Frames of 1/8 s (a fall of exactly 2.5 dB each): the peak of each frame,
// and what the meter reads after the last.
struct Frame
{
    float peakDb;
    double seconds;
};

std::vector<Frame> frames (std::initializer_list<std::vector<Frame>> parts)
{
    std::vector<Frame> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

std::vector<Frame> peak (float db)
{
    return { { db, 0.125 } };
}

std::vector<Frame> silenceFor (double seconds)
{
    return std::vector<Frame> ((std::size_t) std::lround (seconds / 0.125), Frame { PeakHold::kNothing, 0.125 });
}

TEST (LevelMeterBallistics, HoldForTwoSecondsThenFallAndLatchEveryClip)
{
    constexpr float floorDb = LevelMeters::kFloorDb;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
        float levelDb, holdDb;
        bool clipped;
    };
    const Case cases[] = {
        { "a peak shows at once", frames ({ peak (-6.0f) }), -6.0f, -6.0f, false },
        { "the hold stays two seconds", frames ({ peak (-6.0f), silenceFor (1.875) }), -43.5f, -6.0f, false },
        { "then falls at the bar's rate", frames ({ peak (-6.0f), silenceFor (2.5) }), -56.0f, -16.0f, false },
        { "both rest at the floor", frames ({ peak (-6.0f), silenceFor (5.0) }), floorDb, floorDb, false },
        { "a higher peak holds anew", frames ({ peak (-12.0f), silenceFor (1.5), peak (-6.0f), silenceFor (1.5) }), -36.0f, -6.0f, false },
        { "a lower one lets the hold run out", frames ({ peak (-6.0f), silenceFor (1.5), peak (-20.0f), silenceFor (1.0) }), -40.0f, -18.5f, false },
        { "a long gap counts as one second", frames ({ peak (0.0f), { { PeakHold::kNothing, 30.0 } } }), -20.0f, 0.0f, false },
        { "0 dBFS is no clip", frames ({ peak (0.0f) }), 0.0f, 0.0f, false },
        { "a sample above it latches the clip", frames ({ peak (0.5f), silenceFor (6.0) }), floorDb, floorDb, true },
        { "the latch outlasts louder and softer signal", frames ({ peak (3.0f), peak (-12.0f), silenceFor (3.5) }), floorDb, -29.5f, true },
        { "no number is nothing", frames ({ peak (nan) }), floorDb, floorDb, false },
        { "an infinite sample clips", frames ({ peak (nan), peak (inf) }), floorDb, floorDb, true },
    };

    // Each case on the input meter of one channel and the output meter of
    // another: the two paths are the same, and neither moves the other.
    for (const auto& c : cases)
        for (const bool onInput : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (onInput ? ", input" : ", output"));
            LevelMeters meters;
            const int channel = onInput ? 4 : 11;
            for (const auto& f : c.frames)
            {
                LevelMeters::Peaks input, output, wet;
                input.fill (PeakHold::kNothing);
                output.fill (PeakHold::kNothing);
                wet.fill (PeakHold::kNothing);
                (onInput ? input : output)[(size_t) channel] = f.peakDb;
                meters.update (input, output, wet, f.seconds);
            }

            const auto& ch = meters.channel (channel);
            const auto& meter = onInput ? ch.input : ch.output;
            const auto& other = onInput ? ch.output : ch.input;
            EXPECT_NEAR (meter.levelDb, c.levelDb, 1.0e-3f);
            EXPECT_NEAR (meter.holdDb, c.holdDb, 1.0e-3f);
            EXPECT_EQ (meter.clipped, c.clipped);
            EXPECT_EQ (other.levelDb, floorDb);
            EXPECT_FALSE (other.clipped);
            EXPECT_FALSE (meters.channel (channel - 1).input.clipped || meters.channel (channel - 1).output.clipped);

            // Only clearClips puts a latch out; the next clip lights it again.
            meters.clearClips();
            EXPECT_FALSE (meter.clipped);
            LevelMeters::Peaks over, none;
            over.fill (PeakHold::kNothing);
            none.fill (PeakHold::kNothing);
            over[(size_t) channel] = 1.0f;
            meters.update (onInput ? over : none, onInput ? none : over, none, 0.125);
            EXPECT_TRUE (meter.clipped);
        }
}

TEST (LevelMeterBallistics, WetSharesAgainstTheLargestWetPeak)
{
    LevelMeters meters;
    LevelMeters::Peaks peaks, wet;
    peaks.fill (-10.0f);
    wet.fill (PeakHold::kNothing);
    wet[0] = -6.0f;
    wet[1] = -12.0f;
    meters.update (peaks, peaks, wet, 0.033);
    EXPECT_FLOAT_EQ (meters.channel (0).wetShare, 100.0f);
    EXPECT_NEAR (meters.channel (1).wetShare, 50.1f, 0.1f);
    EXPECT_FLOAT_EQ (meters.channel (2).wetShare, 0.0f);

    wet.fill (PeakHold::kNothing);
    meters.update (peaks, peaks, wet, 0.033);
    EXPECT_FLOAT_EQ (meters.channel (0).wetShare, 0.0f) << "no wet signal, no share";
}

// The scale is linear in dB between its marks, with the top 12 dB given two
// fifths of the bar; beyond its ends, and for no number, it holds at an end.
TEST (LevelMeterScale, MapsDecibelsBetweenItsMarks)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {
        { -200.0f, 0.0f }, { -60.0f, 0.0f }, { -54.0f, 0.05f }, { -48.0f, 0.10f }, { -36.0f, 0.23f }, { -24.0f, 0.36f },
        { -18.0f, 0.48f }, { -12.0f, 0.60f }, { -9.0f, 0.70f }, { -6.0f, 0.80f }, { -3.0f, 0.90f }, { 0.0f, 1.0f },
        { 6.0f, 1.0f }, { inf, 1.0f }, { -inf, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& [db, position] : cases)
        EXPECT_NEAR (LevelMeters::scalePosition (db), position, 1.0e-5f) << db << " dB";

    float last = -1.0f;
    for (float db = -60.0f; db <= 0.0f; db += 0.25f)
    {
        const float p = LevelMeters::scalePosition (db);
        EXPECT_GT (p, last) << db << " dB: the scale rises all the way";
        last = p;
    }
}

//==============================================================================
class Meters : public PaintRig
{
protected:
    juce::Rectangle<int> area() const { return EditorGeometry::meterArea (editor->contentWidth, editor->contentHeight, editor->expanded); }

    EditorGeometry::MeterCell cell (int index) const { return EditorGeometry::meterCell (index, editor->viewChannelCount, area()); }

    /** The fill of `colour` drawn exactly at `r`, if any. */
    static const tnui::test::RecordedShape* shapeAt (const Recording& r, R at, juce::Colour colour)
    {
        for (const auto& s : r.shapes)
            if (s.rectangle && s.colour == colour && s.bounds == at)
                return &s;
        return nullptr;
    }

    /** The bar drawn on `track` (the level's fill from the track's left end), or an empty rectangle. */
    static R barOn (const Recording& r, R track, juce::Colour colour)
    {
        for (const auto& s : r.shapes)
            if (s.rectangle && s.colour == colour && s.bounds.getX() == track.getX() && s.bounds.getY() == track.getY()
                && s.bounds.getHeight() == track.getHeight())
                return s.bounds;
        return {};
    }

    /** The text drawn inside `box`, or "". */
    static juce::String textIn (const Recording& r, R box)
    {
        for (const auto& t : r.texts)
            if (box.expanded (0.5f).contains (t.box.getCentre()) && t.box.getX() >= box.getX() - 0.5f
                && t.box.getRight() <= box.getRight() + 0.5f)
                return t.text;
        return {};
    }

    /** Runs `seconds` of a 1 kHz sine of amplitude `amplitude` on engine channel `channel`, silence elsewhere. */
    void runTone (int channel, float amplitude, double seconds)
    {
        const int channels = rig.processor.getTotalNumOutputChannels();
        auto input = silence (channels, (int) (seconds * rig.sampleRate));
        for (size_t i = 0; i < input[(size_t) channel].size(); ++i)
            input[(size_t) channel][i] = amplitude * (float) std::sin (2.0 * tnmx::kPi * 1000.0 * (double) i / rig.sampleRate);
        rig.run (input);
    }

    /** A view tick `seconds` after the last one (at most 1 s counts), with a block of silence before it. */
    void tickAfter (double seconds)
    {
        rig.run (silence (rig.processor.getTotalNumOutputChannels(), 64));
        editor->lastTickSeconds = juce::Time::getMillisecondCounterHiRes() / 1000.0 - seconds;
        tick();
    }

    /** Starts the meters afresh, after the noise the rig ran and once the
        gains have glided to their settings. */
    void forgetTheRigsNoise()
    {
        rig.run (silence (rig.processor.getTotalNumOutputChannels(), 24000));
        tick();
        editor->levelMeters = {};
    }
};

// The issue's case, in both sizes: half a second at -6 dBFS on channel 3 (C
// of 7.1.4) reads -6 dB on its input and output and holds there for two
// seconds, in the bars and in the number, while every other meter stays down.
TEST_F (Meters, ABurstOnOneChannelReadsItsLevelAndHolds)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    rig.set ("dryWet", 0.0f);   // the output is the input
    const float minus6 = std::pow (10.0f, -6.0f / 20.0f);

    for (bool detail : { false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        show (0, detail);
        forgetTheRigsNoise();
        runTone (2, minus6, 0.5);
        tick();

        for (int c = 0; c < 12; ++c)
        {
            SCOPED_TRACE (c);
            const auto& ch = editor->levelMeters.channel (c);
            EXPECT_NEAR (ch.input.levelDb, c == 2 ? -6.0f : LevelMeters::kFloorDb, 0.5f);
            EXPECT_NEAR (ch.output.levelDb, c == 2 ? -6.0f : LevelMeters::kFloorDb, 0.5f);
        }

        auto expectHeld = [this] (bool holding)
        {
            const auto& r = paintPage();
            const auto c3 = cell (2);
            const auto& out = editor->levelMeters.channel (2).output;
            if (holding)
            {
                EXPECT_NEAR (out.holdDb, -6.0f, 0.5f);
                EXPECT_EQ (textIn (r, c3.peak), "-6.0");
            }
            else
            {
                EXPECT_LT (out.holdDb, -12.0f);
            }
            const auto bar = barOn (r, c3.output, tnui::Colours::ink);
            EXPECT_NEAR (bar.getWidth(), c3.output.getWidth() * LevelMeters::scalePosition (out.levelDb), 0.01f);
            EXPECT_NE (shapeAt (r, R (c3.output.getX() + c3.output.getWidth() * LevelMeters::scalePosition (out.holdDb) - 1.0f,
                                      c3.output.getY(), 2.0f, c3.output.getHeight()), accent()), nullptr) << "the hold mark";
            EXPECT_EQ (textIn (r, cell (3).peak), "-inf");
            EXPECT_TRUE (barOn (r, cell (3).output, tnui::Colours::ink).isEmpty());
        };
        expectHeld (true);
        tickAfter (0.9);
        tickAfter (0.9);
        expectHeld (true);
        tickAfter (0.5);
        expectHeld (false);
    }
}

TEST_F (Meters, AClipStaysLitUntilItsMarkIsClicked)
{
    rig.set ("dryWet", 0.0f);
    for (bool detail : { false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        show (1, detail);
        forgetTheRigsNoise();

        auto over = silence (2, 512);
        over[1][100] = 1.5f;   // +3.5 dBFS on R
        rig.run (over);
        tick();
        for (int i = 0; i < 4; ++i)
            tickAfter (1.0);   // long after the hold has run out

        const auto lit = [this] (int channel)
        {
            const auto& r = paintPage();
            const auto c = cell (channel);
            const bool in = shapeAt (r, c.inputClip, accent()) != nullptr, out = shapeAt (r, c.outputClip, accent()) != nullptr;
            EXPECT_EQ (in, out) << "input and output both went over";
            EXPECT_NE (shapeAt (r, c.outputClip, out ? accent() : tnui::Colours::hair), nullptr);
            return out;
        };
        EXPECT_TRUE (lit (1));
        EXPECT_FALSE (lit (0));
        EXPECT_FALSE (editor->levelMeters.channel (0).output.clipped);

        // A click elsewhere on the meters leaves it; one on the mark puts it out.
        const int tapBefore = editor->selectedTap;
        clickPage (cell (1).name.getCentre().toInt());
        clickPage (cell (1).output.getCentre().toInt());
        EXPECT_TRUE (lit (1));
        // Closing the window in between puts nothing out: the next editor shows it lit.
        closeEditor();
        openEditor();
        show (1, detail);
        EXPECT_TRUE (lit (1));
        EXPECT_FALSE (lit (0));

        clickPage (cell (1).outputClip.getCentre().toInt());
        EXPECT_FALSE (lit (1));
        EXPECT_EQ (editor->selectedTap, tapBefore) << "the click selected nothing else";
        closeEditor();
        openEditor();
        show (1, detail);
        EXPECT_FALSE (lit (1)) << "a mark put out stays out in the next editor";
    }
}

// The meters are painted, so the guide explains them from the mouse's place,
// and the pointer shows where a click puts the clip marks out.
TEST_F (Meters, TheGuideExplainsThemAndThePointerFindsTheClipMarks)
{
    useBus (juce::AudioChannelSet::create5point1());
    auto& page = editor->scrollHost.scrollPage;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto moveTo = [&] (juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        editor->mouseMove (juce::MouseEvent (source, at, {}, 1.0f, 0, 0, 0, 0, &page, &page, now, at, now, 0, false));
    };

    for (bool detail : { false, true })
    {
        SCOPED_TRACE (detail ? "detail" : "compact");
        show (0, detail);
        editor->showHint ("dryWet");
        struct Case
        {
            const char* name;
            juce::Point<float> at;
            bool explained, hand;
        };
        const Case cases[] = {
            { "Ls's name", cell (4).name.getCentre(), true, false },
            { "C's output bar", cell (2).output.getCentre(), true, false },
            { "LFE's clip marks", cell (3).outputClip.getCentre(), true, true },
            { "above the meters", area().toFloat().getTopLeft() - juce::Point<float> (0.0f, 20.0f), false, false },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            editor->showHint ("dryWet");
            moveTo (c.at);
            EXPECT_EQ (editor->currentHintId, c.explained ? "act:meters" : "dryWet");
            EXPECT_EQ (page.getMouseCursor() == juce::MouseCursor::PointingHandCursor, c.hand);
        }
        moveTo (cell (0).name.getCentre());
        EXPECT_TRUE (editor->hintBar.hintEnglish.startsWith ("Upper bar input, lower output"));
        EXPECT_TRUE (editor->hintBar.hintJapanese.startsWith (juce::String::fromUTF8 ("上：入力、下：出力")));
    }
}

// While no editor is open the audio thread keeps holding peaks; the next
// editor starts its meters at rest (those peaks are no level of now), but a
// peak over full scale among them lights its clip mark.
TEST_F (Meters, ANewEditorStartsAtRestWithTheClipsOfWhileItWasClosed)
{
    rig.set ("dryWet", 0.0f);
    show (0, true);
    forgetTheRigsNoise();
    closeEditor();

    auto loud = silence (2, 512);
    loud[0][10] = 0.5f;   // -6 dBFS on L
    loud[1][20] = 1.3f;   // over full scale on R
    rig.run (loud);
    rig.run (silence (2, 512));

    openEditor();
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto& ch = editor->levelMeters.channel (c);
        for (const auto* meter : { &ch.input, &ch.output })
        {
            EXPECT_EQ (meter->levelDb, LevelMeters::kFloorDb);
            EXPECT_EQ (meter->holdDb, LevelMeters::kFloorDb);
            EXPECT_EQ (meter->clipped, c == 1);
        }
    }
    tick();
    EXPECT_EQ (editor->levelMeters.channel (0).output.levelDb, LevelMeters::kFloorDb) << "the held peaks were taken";
    EXPECT_TRUE (editor->levelMeters.channel (1).output.clipped);
}

TEST_F (Meters, APeakBetweenTwoFramesIsStillShown)
{
    rig.set ("dryWet", 0.0f);
    show (1, true);
    forgetTheRigsNoise();
    const int channels = rig.processor.getTotalNumOutputChannels();

    // A frame, then one block with a single-sample click on R and one over
    // full scale on L, then silence: the last block's peaks are silence, but
    // the next frame shows both, and the over's clip.
    rig.run (silence (channels, 2048));
    tick();
    auto clicks = silence (channels, 512);
    clicks[1][300] = 0.8f;
    clicks[0][200] = -1.2f;
    rig.run (clicks);
    rig.run (silence (channels, 1024));

    const auto& display = rig.processor.getDisplayState();
    EXPECT_LT (display.outputPeakDb[1].load(), -100.0f) << "the last block alone misses it";
    EXPECT_LT (display.inputPeakDb[1].load(), -100.0f);
    tick();
    const auto& l = editor->levelMeters.channel (0);
    const auto& r = editor->levelMeters.channel (1);
    for (const auto* meter : { &r.input, &r.output })
    {
        EXPECT_NEAR (meter->levelDb, 20.0f * std::log10 (0.8f), 0.5f);
        EXPECT_FALSE (meter->clipped);
    }
    for (const auto* meter : { &l.input, &l.output })
    {
        EXPECT_NEAR (meter->levelDb, 20.0f * std::log10 (1.2f), 0.5f);
        EXPECT_TRUE (meter->clipped);
    }
}

// Input, wet and output at three different levels on each channel, so that a
// meter fed from the wrong signal or the wrong channel shows. Half wet at
// -6 dB output gain, each channel echoing itself after 100 ms without
// feedback: L and R have had a tone that has stopped and ring on a silent
// input (R's echo 6 dB below L's), C has a tone that plays on but no echo.
TEST_F (Meters, EachMeterShowsItsOwnChannelsInputOutputAndWetShare)
{
    useBus (juce::AudioChannelSet::create5point1());
    rig.setQuietDefaults();
    rig.set ("dryWet", 50.0f);
    rig.set ("outputGain", -6.0f);
    for (int c : { 0, 1 })
        rig.set (tnmx::channelParamId (c, tnmx::chTime), 100.0f);
    rig.set (tnmx::channelParamId (0, tnmx::chGain), 0.0f);
    rig.set (tnmx::channelParamId (1, tnmx::chGain), -6.0f);
    show (0, true);
    rig.run (silence (6, 48000));   // the gains and delays settle, the lines empty

    const auto tone = [this] (std::initializer_list<int> on, double seconds)
    {
        auto input = silence (6, (int) (seconds * rig.sampleRate));
        for (int c : on)
            for (size_t i = 0; i < input[(size_t) c].size(); ++i)
                input[(size_t) c][i] = 0.5f * (float) std::sin (2.0 * tnmx::kPi * 1000.0 * (double) i / rig.sampleRate);
        rig.run (input);
    };
    tone ({ 0, 1, 2 }, 0.3);
    tick();
    editor->levelMeters = {};   // only what follows counts
    tone ({ 2 }, 0.05);         // within the echoes of the last 100 ms
    tick();

    const auto db = [] (double gain) { return (float) (20.0 * std::log10 (gain)); };
    struct Expected
    {
        float inputDb, wetDb, outputDb, wetShare;
    };
    const float none = LevelMeters::kFloorDb;
    const Expected expected[] = {
        { none, db (0.5 * 0.5), db (0.5 * 0.5 * 0.5), 100.0f },       // L: the echo alone
        { none, db (0.25 * 0.5), db (0.25 * 0.5 * 0.5), 50.0f },      // R: its echo 6 dB lower
        { db (0.5), none, db (0.5 * 0.5 * 0.5), 0.0f },               // C: the dry tone alone
        { none, none, none, 0.0f }, { none, none, none, 0.0f }, { none, none, none, 0.0f },
    };
    const auto& display = processor().getDisplayState();
    const auto orFloor = [none] (float v) { return std::max (v, none); };
    for (int c = 0; c < 6; ++c)
    {
        SCOPED_TRACE (editor->channelLabel (c));
        const auto& e = expected[c];
        EXPECT_NEAR (editor->levelMeters.channel (c).input.levelDb, e.inputDb, 0.5f);
        EXPECT_NEAR (editor->levelMeters.channel (c).output.levelDb, e.outputDb, 0.5f);
        EXPECT_NEAR (editor->levelMeters.channel (c).wetShare, e.wetShare, 0.5f);
        // What the last block published.
        EXPECT_NEAR (orFloor (display.inputPeakDb[(size_t) c].load()), e.inputDb, 0.5f);
        EXPECT_NEAR (orFloor (display.wetPeakDb[(size_t) c].load()), e.wetDb, 0.5f);
        EXPECT_NEAR (orFloor (display.outputPeakDb[(size_t) c].load()), e.outputDb, 0.5f);
    }
}

// Through the editor: the time between two view ticks is what the bars fall by.
TEST_F (Meters, SilenceFallsBackAtTwentyDbASecond)
{
    rig.set ("dryWet", 0.0f);
    show (0, true);
    forgetTheRigsNoise();
    runTone (0, 0.5f, 0.1);
    tick();
    const auto& ch = editor->levelMeters.channel (0);
    const float inputTop = ch.input.levelDb, outputTop = ch.output.levelDb;
    ASSERT_NEAR (inputTop, 20.0f * std::log10 (0.5f), 0.5f);
    ASSERT_NEAR (outputTop, 20.0f * std::log10 (0.5f), 0.5f);

    const int channels = rig.processor.getTotalNumOutputChannels();
    double seconds = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        juce::Thread::sleep (100);
        rig.run (silence (channels, 512));
        const double lastTick = editor->lastTickSeconds;
        tick();
        seconds += juce::jlimit (0.0, 1.0, editor->lastTickSeconds - lastTick);

        for (const auto& [meter, top] : { std::pair (&ch.input, inputTop), std::pair (&ch.output, outputTop) })
        {
            EXPECT_NEAR (meter->levelDb, juce::jmax (top - 20.0f * (float) seconds, LevelMeters::kFloorDb), 0.01f) << i;
            EXPECT_FLOAT_EQ (meter->holdDb, top) << "the hold mark stays";
        }
    }
    EXPECT_GT (seconds, 0.25);
}

// Every bus in both sizes: one cell per channel, four to a row in channel
// order (so 7.1.4 reads front, surround and height row by row), each named by
// its loudspeaker, inside the meter area; and the scale's labels over each
// column of the first row, at their places on the bars under them.
TEST_F (Meters, EveryBusGetsANamedCellPerChannelUnderItsScale)
{
    struct Case
    {
        juce::AudioChannelSet set;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), { "M" } },
        { juce::AudioChannelSet::stereo(), { "L", "R" } },
        { juce::AudioChannelSet::create5point1(), { "L", "R", "C", "LFE", "Ls", "Rs" } },
        { juce::AudioChannelSet::create7point1point2(), { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lts", "Rts" } },
        { juce::AudioChannelSet::create7point1point4(),
          { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
    };
    for (const auto& c : cases)
        for (bool detail : { false, true })
        {
            SCOPED_TRACE (c.set.getDescription() + (detail ? ", detail" : ", compact"));
            useBus (c.set);
            show (0, detail);
            const auto& r = paintPage();
            const int n = (int) c.names.size();
            ASSERT_EQ (editor->viewChannelCount, n);

            const auto meters = area().toFloat();
            for (int i = 0; i < n; ++i)
            {
                SCOPED_TRACE (c.names[(size_t) i]);
                const auto m = cell (i);
                EXPECT_EQ (textIn (r, m.name), c.names[(size_t) i]);
                for (const auto& t : r.textsEqualTo (c.names[(size_t) i]))
                {
                    if (m.name.contains (t.box.getCentre()))
                    {
                        EXPECT_GE (t.font.getHeight(), 12.0f) << "at least the channel table's size";
                    }
                }
                EXPECT_NE (shapeAt (r, m.input, tnui::Colours::hair), nullptr);
                EXPECT_NE (shapeAt (r, m.output, tnui::Colours::hair), nullptr);
                EXPECT_TRUE (meters.contains (m.cell));
                EXPECT_FLOAT_EQ (m.cell.getY(), cell (i % 4).cell.getY() + EditorGeometry::kMeterRowHeight * (float) (i / 4))
                    << "four to a row";
                if (i % 4 > 0)
                {
                    EXPECT_GE (m.cell.getX(), cell (i - 1).cell.getRight()) << "left to right";
                }
            }

            for (int column = 0; column < std::min (n, 4); ++column)
            {
                const auto track = cell (column).output;
                for (const float db : LevelMeters::kScaleMarksDb)
                {
                    SCOPED_TRACE (juce::String (db) + " dB over column " + juce::String (column));
                    const float x = track.getX() + track.getWidth() * LevelMeters::scalePosition (db);
                    bool found = false;
                    for (const auto& t : r.textsEqualTo (juce::String (juce::roundToInt (db))))
                        found = found || (std::abs (t.box.getCentreX() - x) < 0.6f && t.box.getBottom() <= cell (0).cell.getY() + 0.5f
                                          && t.box.getY() >= meters.getY() - 0.5f);
                    EXPECT_TRUE (found);
                }
            }
        }
}

} // namespace
} // namespace tnmx_test
