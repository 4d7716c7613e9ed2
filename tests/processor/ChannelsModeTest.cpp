// CHANNELS mode end to end through the real processor: impulses in, echoes
// measured where they land.

#include "ProcessorRig.h"

#include "engine/ParameterIds.h"

using namespace tnmx_test;
using tnmx::channelParamId;

namespace
{

using S = juce::AudioChannelSet;

// Sets are made when a test runs: a static juce::AudioChannelSet would outlive
// JUCE's leak detector.
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet (*set)();
};

class ChannelsEcho : public testing::TestWithParam<LayoutCase>
{
};

// Every channel echoes only itself, at its own time in samples and with its
// own gain; with no feedback there is exactly one echo.
TEST_P (ChannelsEcho, EachChannelEchoesItselfAtItsTimeAndGain)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("lfeBypass", 0.0f);
    const int channels = GetParam().set().size();
    for (int c = 0; c < channels; ++c)
    {
        rig.set (channelParamId (c, tnmx::chTime), 10.0f + 5.0f * (float) c);   // whole samples at 48 kHz
        rig.set (channelParamId (c, tnmx::chGain), -1.0f * (float) c);
    }
    rig.prepare (GetParam().set());

    auto input = silence (channels, 6000);
    for (int c = 0; c < channels; ++c)
        input[(std::size_t) c][(std::size_t) (20 * c)] = 0.5f;   // each channel's impulse at its own moment

    const auto output = rig.run (input);
    for (int c = 0; c < channels; ++c)
    {
        SCOPED_TRACE (c);
        const int expectedAt = 20 * c + (int) std::lround ((10.0 + 5.0 * c) * 48.0);
        const auto [at, value] = peakOf (output[(std::size_t) c]);
        EXPECT_EQ (at, expectedAt);
        EXPECT_NEAR (value, 0.5f * dbToGain (-1.0f * (float) c), 1.0e-5f);

        double elsewhere = 0.0;
        for (int i = 0; i < 6000; ++i)
            if (i != expectedAt)
                elsewhere = std::max (elsewhere, (double) std::abs (output[(std::size_t) c][(std::size_t) i]));
        EXPECT_LT (elsewhere, 1.0e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, ChannelsEcho,
                          testing::Values (LayoutCase { "Mono", &S::mono }, LayoutCase { "Stereo", &S::stereo },
                                           LayoutCase { "Surround51", &S::create5point1 },
                                           LayoutCase { "Surround714", &S::create7point1point4 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Repeats follow the feedback; the first echo is the clean read and every
// repeat is darkened once more by the air filter, keeping its low end.
TEST (ChannelsMode, RepeatsFollowFeedbackAndAirDarkensOnlyTheRepeats)
{
    for (const bool air : { false, true })
    {
        SCOPED_TRACE (air ? "air 100 %" : "air off");
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("ch1Time", 1000.0f);   // air amount 1000 / 5000 x 40 x 1 x (1 + 8 x 0.5) = 40: 4932 Hz
        rig.set ("ch1Gain", 0.0f);
        rig.set ("ch1Feedback", 50.0f);
        rig.set ("airAmount", air ? 100.0f : 0.0f);
        rig.prepare (S::mono());

        auto input = silence (1, 48000 * 3 + 2000);
        input[0][0] = 0.8f;
        const auto out = rig.run (input)[0];

        const auto window = [&] (int k) { return std::pair { 48000 * k - 200, 48000 * k + 800 }; };
        const auto sum = [&] (int k)
        {
            double s = 0.0;
            for (int i = window (k).first; i < window (k).second; ++i)
                s += out[(std::size_t) i];
            return s;
        };

        EXPECT_NEAR (out[48000], 0.8f, 1.0e-6f);                     // first echo: never darkened
        EXPECT_NEAR (sum (2), 0.8 * 0.5, 1.0e-3);                     // the low end repeats at the feedback
        EXPECT_NEAR (sum (3), 0.8 * 0.25, 1.0e-3);
        const float second = std::abs (peakOf (out, window (2).first, window (2).second).second);
        if (air)
            EXPECT_LT (second, 0.8f * 0.5f * 0.8f);                   // smeared by the lowpass
        else
            EXPECT_NEAR (second, 0.4f, 1.0e-5f);
    }
}

// A channel is silent at -99 dB or below and when inactive.
TEST (ChannelsMode, SilentAtMinus99DbAndWhenInactive)
{
    struct Case { float gainDb; bool active; bool audible; };
    for (const auto& k : { Case { -98.0f, true, true }, Case { -99.0f, true, false }, Case { 0.0f, false, false } })
    {
        SCOPED_TRACE (testing::Message() << k.gainDb << " dB, active " << k.active);
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("ch1Time", 10.0f);
        rig.set ("ch1Gain", k.gainDb);
        rig.set ("ch1Active", k.active ? 1.0f : 0.0f);
        rig.prepare (S::mono());
        auto input = silence (1, 1024);
        input[0][0] = 1.0f;
        const auto out = rig.run (input)[0];
        EXPECT_EQ (std::abs (out[480]) > 1.0e-6f, k.audible);
        EXPECT_FLOAT_EQ (std::abs (peakOf (out).second), k.audible ? std::abs (out[480]) : 0.0f);
    }
}

// Tempo sync, with the host's tempo used whenever it supplies one.
TEST (ChannelsMode, TempoSyncLandsOnTheBeat)
{
    struct Case { const char* what; float bpm; std::optional<double> host; int division, timing; float swing; int samples; float tempo; };
    const Case cases[] {
        { "120 1/4", 120, {}, 2, 0, 0, 24000, 120 },
        { "120 1/4 dotted", 120, {}, 2, 1, 0, 36000, 120 },
        { "120 1/4 triplet", 120, {}, 2, 2, 0, 16000, 120 },
        { "120 1/4 swing 100", 120, {}, 2, 0, 100, 36000, 120 },
        { "120 1/8 swing 50", 120, {}, 3, 0, 50, 15000, 120 },
        { "host 60 over bpm 120", 120, 60.0, 2, 0, 0, 48000, 60 },
        { "host 400 counts as 320", 120, 400.0, 2, 0, 0, 9000, 320 },
        { "host 10: 3000 ms beat", 120, 10.0, 4, 0, 0, 36000, 20 },
        { "host 96 with swing", 120, 96.0, 3, 0, 100, 22500, 96 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("tempoSync", 1.0f);
        rig.set ("bpm", k.bpm);
        rig.set ("swing", k.swing);
        rig.set ("ch1Gain", 0.0f);
        rig.set ("ch1Division", (float) k.division);
        rig.set ("ch1Timing", (float) k.timing);
        rig.playHead.bpm = k.host;
        rig.prepare (S::mono(), 48000.0, 4096);

        auto input = silence (1, k.samples + 100);
        input[0][0] = 1.0f;
        const auto out = rig.run (input)[0];
        EXPECT_EQ (peakOf (out).first, k.samples);
        EXPECT_NEAR (out[(std::size_t) k.samples], 1.0f, 1.0e-5f);
        EXPECT_FLOAT_EQ (rig.processor.getDisplayState().tempoBpm.load(), k.tempo);
    }
}

// Wall snap puts every channel at the room's first reflection, whatever its time.
TEST (ChannelsMode, WallSnapPutsEveryChannelAtTheRoom)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("wallSnap", 1.0f);
    rig.set ("roomSize", 12.0f);
    for (int c = 0; c < 12; ++c)
        rig.set (channelParamId (c, tnmx::chTime), 100.0f * (float) (c + 1));
    rig.prepare (S::create7point1point4());
    rig.run (silence (12, 256));

    for (int c = 0; c < 12; ++c)
        EXPECT_NEAR (rig.processor.getEngine().getChannelReader (c).delay * 1000.0 / 48000.0, 34.985, 0.001) << c;
    EXPECT_TRUE (rig.processor.getDisplayState().wallSnap.load());
}

// The LFE rule on 5.1: bypassed, the LFE passes at output gain beyond full
// scale and never echoes; not bypassed, it echoes with channel 4's settings.
TEST (ChannelsMode, LfeRuleOn51)
{
    struct Case { bool bypassLfe; float outputGainDb, in, expectedDry, expectedEcho; };
    const float g = dbToGain (6.0f);
    for (const auto& k : { Case { true, 6.0f, 1.5f, 1.5f * g, 0.0f }, Case { false, 0.0f, 0.25f, 0.125f, 0.125f } })
    {
        SCOPED_TRACE (k.bypassLfe ? "lfeBypass on" : "lfeBypass off");
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("lfeBypass", k.bypassLfe ? 1.0f : 0.0f);
        rig.set ("dryWet", 50.0f);
        rig.set ("outputGain", k.outputGainDb);
        rig.set ("ch4Time", 20.0f);
        rig.set ("ch4Gain", 0.0f);
        rig.prepare (S::create5point1());

        auto input = silence (6, 2048);
        for (auto& ch : input)
            ch[0] = k.in;
        const auto out = rig.run (input);

        EXPECT_NEAR (out[3][0], k.expectedDry, 1.0e-5f);
        EXPECT_NEAR (out[3][960], k.expectedEcho, 1.0e-5f);
        EXPECT_NEAR (out[0][0], 0.5f * k.in * dbToGain (k.outputGainDb), 1.0e-5f);   // beyond full scale too
        EXPECT_NEAR (peakOf (out[3], 1, 960).second, 0.0f, 1.0e-6f);
    }
}

// With "lfeBypass" off and dry/wet at 100 %, the LFE's echo through channel
// 3's wet filters matches one pass of a 60 Hz low cut, not two.
TEST (ChannelsMode, LfeEchoIsFilteredOnce)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("lfeBypass", 0.0f);
    rig.set ("ch4Time", 10.0f);
    rig.set ("ch4Gain", 0.0f);
    rig.set ("lowCut", 60.0f);
    rig.prepare (S::create5point1());

    const int n = 48000;
    auto input = silence (6, n);
    for (int i = 0; i < n; ++i)
        input[3][(std::size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 60.0 * i / 48000.0);
    const auto out = rig.run (input)[3];
    const float level = std::abs (peakOf (out, n / 2).second);
    EXPECT_NEAR (20.0f * std::log10 (level / 0.5f), -3.01f, 0.1f);
}

// Bypass: the buffer is untouched, non-finite samples included; meters show
// the input on both meters and no wet signal.
TEST (ChannelsMode, BypassIsBitIdenticalWithInputMeters)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("ch1Gain", 0.0f);
    rig.set ("ch1Time", 1.0f);
    rig.set ("bypass", 1.0f);
    rig.prepare (S::stereo());

    auto input = silence (2, 1000);
    for (int i = 0; i < 1000; ++i)
        input[0][(std::size_t) i] = 0.25f * (float) std::sin (0.01 * i) + 1.0e-30f;
    input[1][10] = std::numeric_limits<float>::quiet_NaN();
    input[1][11] = -0.5f;
    const auto out = rig.run (input);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (out[(std::size_t) c].data(), input[(std::size_t) c].data(), 1000 * sizeof (float)), 0);

    const auto& d = rig.processor.getDisplayState();
    EXPECT_FLOAT_EQ (d.inputPeakDb[0].load(), d.outputPeakDb[0].load());
    EXPECT_NEAR (d.inputPeakDb[0].load(), 20.0f * std::log10 (std::abs (peakOf (input[0], 512).second)), 1.0e-3f);   // the last block
    EXPECT_FLOAT_EQ (d.wetPeakDb[0].load(), -240.0f);
    EXPECT_TRUE (d.bypass.load());
}

// Kill keeps the dry signal whatever the mix; the lines keep running, so an
// echo of sound sent during the kill returns as soon as it is released.
TEST (ChannelsMode, KillKeepsDryAndEchoesReturnAtOnce)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("dryWet", 100.0f);
    rig.set ("kill", 1.0f);
    rig.set ("ch1Time", 100.0f);
    rig.set ("ch1Gain", 0.0f);
    rig.prepare (S::mono(), 48000.0, 480);

    auto input = silence (1, 2400);
    input[0][0] = 0.5f;
    input[0][100] = -0.25f;
    const auto killed = rig.run (input)[0];
    EXPECT_FLOAT_EQ (killed[0], 0.5f);
    EXPECT_FLOAT_EQ (killed[100], -0.25f);
    EXPECT_NEAR (peakOf (killed, 101).second, 0.0f, 1.0e-9f);
    EXPECT_TRUE (rig.processor.getDisplayState().kill.load());

    rig.set ("kill", 0.0f);
    const auto released = rig.run (silence (1, 4800))[0];
    // The impulse from sample 0 comes back at 4800, 2400 samples (50 ms) after
    // the release: the 20 ms wet glide has reached 1 - e^-2.5 by then.
    EXPECT_GT (released[2400], 0.5f * 0.9f);
    EXPECT_LT (released[2400], 0.5f);
}

// Output gain scales the whole output, beyond full scale as float hosts carry
// it; only the guard at +-16 (+24 dBFS) holds a runaway, and nothing that is
// not finite gets out.
TEST (ChannelsMode, OutputGainAndHeadroomGuard)
{
    struct Case { float gainDb; float in; float expected; };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& k : { Case { -6.0f, 0.8f, 0.8f * dbToGain (-6.0f) }, Case { 12.0f, 0.9f, 0.9f * dbToGain (12.0f) },
                           Case { 12.0f, -0.9f, -0.9f * dbToGain (12.0f) }, Case { 0.0f, 0.3f, 0.3f },
                           Case { 12.0f, 9.0f, 16.0f }, Case { 0.0f, -1.0e30f, -16.0f }, Case { 0.0f, nan, 0.0f },
                           Case { 0.0f, inf, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << k.gainDb << " dB, in " << k.in);
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("dryWet", 0.0f);
        rig.set ("outputGain", k.gainDb);
        rig.prepare (S::stereo());
        auto input = silence (2, 64);
        input[1][5] = k.in;
        EXPECT_NEAR (rig.run (input)[1][5], k.expected, 1.0e-6f);
    }
}

// A dry signal above full scale passes unchanged, sample for sample; with an
// echo in phase (10 ms is four periods of 400 Hz) half and half, the output
// carries their sum above full scale.
TEST (ChannelsMode, LevelsAboveFullScalePassUnchanged)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("dryWet", 0.0f);
    rig.set ("ch1Gain", 0.0f);
    rig.set ("ch1Time", 10.0f);
    rig.prepare (S::stereo());

    auto input = silence (2, 4800);
    for (auto& ch : input)
        for (int i = 0; i < 4800; ++i)
            ch[(std::size_t) i] = 2.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 400.0 * i / 48000.0);   // +6 dBFS
    const auto dry = rig.run (input);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (dry[(std::size_t) c].data(), input[(std::size_t) c].data(), 4800 * sizeof (float)), 0) << c;

    rig.set ("dryWet", 50.0f);
    const auto mixed = rig.run (input);
    EXPECT_GT (std::abs (peakOf (mixed[0], 2400).second), 1.5f);
}

// The first block after prepareToPlay is already at every target: the dry
// level, the echo's time and gain, with Doppler-free off and on.
TEST (ChannelsMode, FirstBlockStartsAtTheTargets)
{
    for (const bool dopplerFree : { false, true })
    {
        SCOPED_TRACE (dopplerFree ? "Doppler-free" : "gliding");
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("dopplerFree", dopplerFree ? 1.0f : 0.0f);
        rig.set ("dryWet", 50.0f);
        rig.set ("ch1Time", 100.0f);
        rig.set ("ch1Gain", -6.0f);
        rig.prepare (S::mono());

        auto input = silence (1, 6000);
        input[0][0] = 1.0f;
        const auto out = rig.run (input)[0];
        EXPECT_NEAR (out[0], 0.5f, 1.0e-6f);
        EXPECT_EQ (peakOf (out, 1).first, 4800);
        EXPECT_NEAR (out[4800], 0.5f * dbToGain (-6.0f), 1.0e-5f);
    }
}

// DisplayState carries the block's meters and switches.
TEST (ChannelsMode, MetersArePublished)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("dryWet", 50.0f);
    rig.set ("ch1Time", 1.0f);
    rig.set ("ch1Gain", 0.0f);
    rig.set ("ch2Time", 1.0f);
    rig.set ("ch2Gain", -6.0f);
    rig.prepare (S::stereo(), 48000.0, 256);

    auto input = silence (2, 256);
    input[0][10] = 0.5f;
    input[1][10] = 0.5f;
    rig.run (input);

    const auto& d = rig.processor.getDisplayState();
    EXPECT_NEAR (d.inputPeakDb[0].load(), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (d.wetPeakDb[0].load(), -12.0412f, 1.0e-3f);      // 0.5 x wet 0.5
    EXPECT_NEAR (d.outputPeakDb[0].load(), -12.0412f, 1.0e-3f);
    EXPECT_FLOAT_EQ (d.wetShare[0].load(), 100.0f);
    EXPECT_NEAR (d.wetShare[1].load(), 100.0f * dbToGain (-6.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ (d.inputPeakDb[2].load(), -240.0f);
    EXPECT_FLOAT_EQ (d.dryWet.load(), 50.0f);
    EXPECT_FLOAT_EQ (d.sampleRate.load(), 48000.0f);
    EXPECT_EQ (d.motionTime.load(), 0.0);   // the clock as the block began

    rig.run (silence (2, 256));
    EXPECT_FLOAT_EQ (d.inputPeakDb[0].load(), -240.0f);   // one block's peak, no hold

    // The engine's motion clock to the last bit, 1000 blocks of 97 on (a float
    // steps by a millisecond after two and a quarter hours, by 62 ms after a
    // week).
    EXPECT_EQ (d.motionTime.load(), 256.0 / 48000.0);
    double clock = 256.0 / 48000.0 + 256.0 / 48000.0;
    for (int b = 0; b < 1000; ++b)
    {
        rig.run (silence (2, 97));
        ASSERT_EQ (d.motionTime.load(), clock) << b;
        clock += 97.0 / 48000.0;
    }
}

// A NaN or infinite input sample counts as silence: the output stays finite
// and the echoes of later sound are intact.
TEST (ChannelsMode, NonFiniteInputIsSilence)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("dryWet", 50.0f);
    rig.set ("ch1Time", 10.0f);
    rig.set ("ch1Gain", 0.0f);
    rig.set ("ch1Feedback", 90.0f);
    rig.set ("lowCut", 100.0f);
    rig.set ("airAmount", 50.0f);
    rig.prepare (S::stereo());

    auto input = silence (2, 4000);
    input[0][3] = std::numeric_limits<float>::quiet_NaN();
    input[0][4] = std::numeric_limits<float>::infinity();
    input[1][5] = -std::numeric_limits<float>::infinity();
    input[0][1000] = 0.5f;
    const auto out = rig.run (input);
    for (const auto& ch : out)
        for (float x : ch)
            ASSERT_TRUE (std::isfinite (x));

    EXPECT_FLOAT_EQ (out[0][3], 0.0f);
    EXPECT_FLOAT_EQ (out[0][1000], 0.25f);
    EXPECT_GT (std::abs (out[0][1480]), 0.05f);
}

} // namespace
