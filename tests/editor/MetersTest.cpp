// The level meters: the audio thread's held peaks (nothing between two frames
// is lost), the ballistics (about 20 dB/s fall-back, about a second of hold),
// what each meter reads when input, wet and output differ, and what the
// editor draws for a real processor: a tone on one channel, the rows of a bus.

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

TEST (LevelMeterBallistics, JumpsUpHoldsThenFallsAtTwentyDbPerSecond)
{
    LevelMeters meters;
    std::array<float, 12> peaks, wet;
    peaks.fill (PeakHold::kNothing);
    wet.fill (PeakHold::kNothing);

    peaks[2] = -6.0f;
    meters.update (peaks, wet, 0.033);
    EXPECT_FLOAT_EQ (meters.channel (2).levelDb, -6.0f);
    EXPECT_FLOAT_EQ (meters.channel (2).holdDb, -6.0f);
    EXPECT_FLOAT_EQ (meters.channel (1).levelDb, LevelMeters::kFloorDb);

    // Silence in steps of 0.1 s: the bar falls 2 dB a step; the hold mark
    // stays for a second, then follows at the same rate.
    peaks[2] = PeakHold::kNothing;
    for (int step = 1; step <= 30; ++step)
    {
        SCOPED_TRACE (step);
        meters.update (peaks, wet, 0.1);
        const float seconds = 0.1f * (float) step;
        EXPECT_NEAR (meters.channel (2).levelDb, std::max (-6.0f - 20.0f * seconds, LevelMeters::kFloorDb), 1.0e-3f);
        if (seconds <= 1.0f)
            EXPECT_FLOAT_EQ (meters.channel (2).holdDb, -6.0f);
        else
            EXPECT_NEAR (meters.channel (2).holdDb, std::max (-6.0f - 20.0f * (seconds - 1.0f), meters.channel (2).levelDb), 1.0e-3f);
    }
    EXPECT_FLOAT_EQ (meters.channel (2).levelDb, LevelMeters::kFloorDb) << "it rests at the floor";

    // A long gap between frames counts as at most one second.
    peaks[2] = 0.0f;
    meters.update (peaks, wet, 0.0);
    peaks[2] = PeakHold::kNothing;
    meters.update (peaks, wet, 30.0);
    EXPECT_FLOAT_EQ (meters.channel (2).levelDb, -20.0f);
}

TEST (LevelMeterBallistics, WetSharesAgainstTheLargestWetPeak)
{
    LevelMeters meters;
    std::array<float, 12> peaks, wet;
    peaks.fill (-10.0f);
    wet.fill (PeakHold::kNothing);
    wet[0] = -6.0f;
    wet[1] = -12.0f;
    meters.update (peaks, wet, 0.033);
    EXPECT_FLOAT_EQ (meters.channel (0).wetShare, 100.0f);
    EXPECT_NEAR (meters.channel (1).wetShare, 50.1f, 0.1f);
    EXPECT_FLOAT_EQ (meters.channel (2).wetShare, 0.0f);

    wet.fill (PeakHold::kNothing);
    meters.update (peaks, wet, 0.033);
    EXPECT_FLOAT_EQ (meters.channel (0).wetShare, 0.0f) << "no wet signal, no share";
}

//==============================================================================
class Meters : public PaintRig
{
protected:
    /** Rectangles of `colour` in the meter strip, in drawing (channel) order. */
    std::vector<R> rectanglesIn (const Recording& r, juce::Colour colour) const
    {
        const auto area = EditorGeometry::meterArea (editor->contentWidth, editor->contentHeight).toFloat();
        std::vector<R> found;
        for (const auto& s : r.shapes)
            if (s.rectangle && s.colour == colour && area.contains (s.bounds.getCentre()))
                found.push_back (s.bounds);
        return found;
    }

    /** The level bars (ink) and the tracks behind them (hair). */
    std::vector<R> bars (const Recording& r) const { return rectanglesIn (r, tnui::Colours::ink); }
    std::vector<R> tracks (const Recording& r) const { return rectanglesIn (r, tnui::Colours::hair); }

    /** Runs `seconds` of a sine of amplitude `amplitude` on engine channel `channel`, silence elsewhere. */
    void runTone (int channel, float amplitude, double seconds)
    {
        const int channels = rig.processor.getTotalNumOutputChannels();
        auto input = silence (channels, (int) (seconds * rig.sampleRate));
        for (size_t i = 0; i < input[(size_t) channel].size(); ++i)
            input[(size_t) channel][i] = amplitude * (float) std::sin (2.0 * tnmx::kPi * 1000.0 * (double) i / rig.sampleRate);
        rig.run (input);
    }
};

TEST_F (Meters, AToneOnOneChannelShowsOnItsMeterOnly)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    rig.set ("dryWet", 0.0f);   // the output is the input
    show (0, true);
    tick();
    editor->levelMeters = {};   // forget the noise the rig ran

    runTone (9, 0.5f, 0.1);
    tick();

    const float expectedDb = 20.0f * std::log10 (0.5f);
    for (int c = 0; c < 12; ++c)
        EXPECT_NEAR (editor->levelMeters.channel (c).levelDb, c == 9 ? expectedDb : LevelMeters::kFloorDb, 0.5f) << c;

    const auto& r = paintPage();
    const auto t = tracks (r);
    const auto b = bars (r);
    ASSERT_EQ (t.size(), 12u);
    ASSERT_EQ (b.size(), 1u) << "one bar, on channel 10's track";
    EXPECT_EQ (b[0].getX(), t[9].getX());
    EXPECT_NEAR (b[0].getWidth(), t[9].getWidth() * LevelMeters::scalePosition (expectedDb), 0.5f);

    // Every meter carries its channel's name, left of its track.
    const char* labels[] = { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" };
    for (int c = 0; c < 12; ++c)
    {
        bool labelled = false;
        for (const auto& text : r.textsEqualTo (labels[c]))
            labelled = labelled || (std::abs (text.box.getCentreY() - t[(size_t) c].getCentreY()) < 2.0f
                                    && text.box.getRight() <= t[(size_t) c].getX() && text.box.getX() >= t[(size_t) c].getX() - 27.0f);
        EXPECT_TRUE (labelled) << labels[c];
    }
}

// Input, wet and output at three different levels on each channel, so that a
// meter fed from the wrong signal or the wrong channel shows. Half wet at
// -6 dB output gain, each channel echoing itself after 100 ms without
// feedback: L and R have had a tone that has stopped and ring on a silent
// input (R's echo 6 dB below L's), C has a tone that plays on but no echo.
TEST_F (Meters, EachMeterShowsItsOwnChannelsOutputAndWetShare)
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
        EXPECT_NEAR (editor->levelMeters.channel (c).levelDb, e.outputDb, 0.5f);
        EXPECT_NEAR (editor->levelMeters.channel (c).wetShare, e.wetShare, 0.5f);
        // What the last block published.
        EXPECT_NEAR (orFloor (display.inputPeakDb[(size_t) c].load()), e.inputDb, 0.5f);
        EXPECT_NEAR (orFloor (display.wetPeakDb[(size_t) c].load()), e.wetDb, 0.5f);
        EXPECT_NEAR (orFloor (display.outputPeakDb[(size_t) c].load()), e.outputDb, 0.5f);
    }
}

// One row up to six channels, two from seven, filled row by row in channel order.
TEST_F (Meters, RowsSplitAboveSixChannels)
{
    struct Case
    {
        juce::AudioChannelSet set;
        int rows, columns;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), 1, 2 },
        { juce::AudioChannelSet::create5point1(), 1, 6 },
        { juce::AudioChannelSet::create7point1(), 2, 4 },
        { juce::AudioChannelSet::create7point1point2(), 2, 5 },
        { juce::AudioChannelSet::create7point1point4(), 2, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription());
        useBus (c.set);
        show (0, true);
        const auto t = tracks (paintPage());
        ASSERT_EQ ((int) t.size(), c.rows * c.columns);
        for (int i = 0; i < (int) t.size(); ++i)
        {
            const auto& first = t[(size_t) (i / c.columns * c.columns)];
            EXPECT_FLOAT_EQ (t[(size_t) i].getY(), first.getY()) << i << ": a row shares its height";
            if (i % c.columns > 0)
            {
                EXPECT_GT (t[(size_t) i].getX(), t[(size_t) i - 1].getRight()) << i << ": left to right";
            }
            if (i >= c.columns)
            {
                EXPECT_GE (t[(size_t) i].getY(), t[(size_t) (i - c.columns)].getBottom()) << i << ": below the row before";
                EXPECT_FLOAT_EQ (t[(size_t) i].getX(), t[(size_t) (i - c.columns)].getX()) << i << ": in its column";
            }
        }
    }
}

TEST_F (Meters, AClickBetweenTwoFramesIsStillShown)
{
    rig.set ("dryWet", 0.0f);
    show (1, true);
    tick();
    editor->levelMeters = {};
    const int channels = rig.processor.getTotalNumOutputChannels();

    // A frame, then one block with a single-sample click on R, then silence:
    // the last block's peak is silence, but the next frame shows the click.
    rig.run (silence (channels, 2048));
    tick();
    auto click = silence (channels, 512);
    click[1][300] = 0.8f;
    rig.run (click);
    rig.run (silence (channels, 1024));

    EXPECT_LT (rig.processor.getDisplayState().outputPeakDb[1].load(), -100.0f) << "the last block alone misses it";
    tick();
    EXPECT_NEAR (editor->levelMeters.channel (1).levelDb, 20.0f * std::log10 (0.8f), 0.5f);
    EXPECT_FLOAT_EQ (editor->levelMeters.channel (0).levelDb, LevelMeters::kFloorDb);
    EXPECT_EQ (bars (paintPage()).size(), 1u);
}

// Through the editor: the time between two view ticks is what the bar falls by.
TEST_F (Meters, SilenceFallsBackAtTwentyDbASecond)
{
    rig.set ("dryWet", 0.0f);
    show (0, true);
    tick();
    editor->levelMeters = {};
    runTone (0, 0.5f, 0.1);
    tick();
    const float top = editor->levelMeters.channel (0).levelDb;
    ASSERT_NEAR (top, 20.0f * std::log10 (0.5f), 0.5f);

    const int channels = rig.processor.getTotalNumOutputChannels();
    double seconds = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        juce::Thread::sleep (100);
        rig.run (silence (channels, 512));
        const double lastTick = editor->lastTickSeconds;
        tick();
        seconds += juce::jlimit (0.0, 1.0, editor->lastTickSeconds - lastTick);

        const auto& meter = editor->levelMeters.channel (0);
        EXPECT_NEAR (meter.levelDb, juce::jmax (top - 20.0f * (float) seconds, LevelMeters::kFloorDb), 0.01f) << i;
        if (seconds <= LevelMeters::kHoldSeconds)
        {
            EXPECT_FLOAT_EQ (meter.holdDb, top) << "the hold mark stays a second";
        }
    }
    EXPECT_GT (seconds, 0.25);
}

TEST_F (Meters, OnlyDetailModeShowsThem)
{
    show (0, false);
    EXPECT_TRUE (tracks (paintPage()).empty());
    show (0, true);
    EXPECT_EQ (tracks (paintPage()).size(), 2u);
}

} // namespace
} // namespace tnmx_test
