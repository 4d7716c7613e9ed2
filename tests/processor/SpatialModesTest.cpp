// TAPS and PARTICLES end to end through the real processor: where the echoes
// land in time and among the loudspeakers, how they move, and how the cloud
// behaves under feedback and count changes.

#include "ProcessorRig.h"

#include "engine/ParameterIds.h"
#include "engine/ParticleField.h"

#include <algorithm>

using namespace tnmx_test;
using tnmx::tapParamId;

namespace
{

using S = juce::AudioChannelSet;

constexpr int kL = 0, kR = 1, kC = 2, kLfe = 3, kRss = 5;

/** TAPS, every tap off, no air or feedback: each test switches on what it looks at. */
void quietTaps (ProcessorRig& rig)
{
    rig.setQuietDefaults();
    rig.set ("mode", 1.0f);
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        rig.set (tapParamId (j, tnmx::tapOn), 0.0f);
        rig.set (tapParamId (j, tnmx::tapFeedback), 0.0f);
        rig.set (tapParamId (j, tnmx::tapDistance), 0.0f);
        rig.set (tapParamId (j, tnmx::tapGain), 0.0f);
        rig.set (tapParamId (j, tnmx::tapElevation), 0.0f);
    }
}

void tap (ProcessorRig& rig, int j, float timeMs, float azimuth, float elevation = 0.0f, const char* routing = "CH1")
{
    rig.set (tapParamId (j, tnmx::tapOn), 1.0f);
    rig.set (tapParamId (j, tnmx::tapTime), timeMs);
    rig.set (tapParamId (j, tnmx::tapAzimuth), azimuth);
    rig.set (tapParamId (j, tnmx::tapElevation), elevation);
    auto* p = rig.processor.getValueTreeState().getParameter (tapParamId (j, tnmx::tapRouting));
    p->setValueNotifyingHost (p->getValueForText (routing));
}

double energy (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) x[(std::size_t) i] * x[(std::size_t) i];
    return e;
}

int loudestChannel (const Signal& s, int from, int to)
{
    int best = 0;
    for (int c = 1; c < (int) s.size(); ++c)
        if (energy (s[(std::size_t) c], from, to) > energy (s[(std::size_t) best], from, to))
            best = c;
    return best;
}

//==============================================================================
TEST (TapsMode, ATapEchoesAtItsTimeOnTheLoudspeakersOfItsDirection)
{
    ProcessorRig rig;
    quietTaps (rig);
    tap (rig, 0, 100.0f, 30.0f);     // exactly on R
    tap (rig, 1, 150.0f, 15.0f);     // half way between C and R
    rig.prepare (S::create7point1point4());

    auto input = silence (12, 12000);
    input[kL][0] = 0.5f;
    const auto out = rig.run (input);

    EXPECT_NEAR (out[kR][4800], 0.5f, 1e-5f);
    const float half = 0.5f * std::sqrt (0.5f);
    EXPECT_NEAR (out[kC][7200], half, 1e-5f);
    EXPECT_NEAR (out[kR][7200], half, 1e-5f);
    for (int c = 0; c < 12; ++c)
    {
        const double expected = c == kR ? 0.25 + half * half : (c == kC ? half * half : 0.0);
        EXPECT_NEAR (energy (out[(std::size_t) c], 0, 12000), expected, 1e-6) << "channel " << c;
    }
}

// Through the bus as a host presents 7.1.4 (the channel types in ascending
// order: L R C LFE Lss Rss Ltf Rtf Ltr Rtr Lrs Rrs), each echo lands on the
// loudspeaker its direction names.
TEST (TapsMode, EchoesLandOnTheBusChannelsOfTheirLoudspeakers)
{
    struct Case
    {
        const char* what;
        float azimuth, elevation;
        std::vector<juce::AudioChannelSet::ChannelType> reached;
    };
    using T = juce::AudioChannelSet::ChannelType;
    const Case cases[] {
        { "behind", 180.0f, 0.0f, { T::leftSurroundRear, T::rightSurroundRear } },
        { "top front right", 45.0f, 45.0f, { T::topFrontRight } },
        { "top rear left", -135.0f, 90.0f, { T::topRearLeft } },
        { "right side", 100.0f, 0.0f, { T::rightSurroundSide } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorRig rig;
        rig.rowOrder = false;
        quietTaps (rig);
        tap (rig, 0, 50.0f, c.azimuth, c.elevation, "All");
        const auto set = S::create7point1point4();
        rig.prepare (set);

        auto input = silence (12, 4800);
        input[(std::size_t) set.getChannelIndexForType (T::left)][0] = 1.0f;
        const auto out = rig.run (input);
        for (int b = 0; b < 12; ++b)
        {
            const auto type = set.getTypeOfChannel (b);
            SCOPED_TRACE (juce::AudioChannelSet::getAbbreviatedChannelTypeName (type).toStdString());
            const bool reached = std::find (c.reached.begin(), c.reached.end(), type) != c.reached.end();
            const double e = energy (out[(std::size_t) b], 0, 4800);
            if (reached)
                EXPECT_GT (e, 0.01);
            else
                EXPECT_LT (e, 1.0e-12);
        }
    }
}

TEST (TapsMode, DistanceGainAndRoutingSources)
{
    struct Case
    {
        const char* what;
        const char* routing;
        int impulseChannel;
        float distance;
        double expectedGain;
    };
    const Case cases[] {
        { "All of 11 directional channels", "All", kL, 0.0f, 1.0 / std::sqrt (11.0) },
        { "Front: L R C", "Front", kL, 0.0f, 1.0 / std::sqrt (3.0) },
        { "Front ignores the surrounds", "Front", kRss, 0.0f, 0.0 },
        { "Surround: the side pair", "Surround", kRss, 0.0f, 1.0 / std::sqrt (2.0) },
        { "Height: four top speakers", "Height", 9, 0.0f, 0.5 },
        { "All leaves the LFE out", "All", kLfe, 0.0f, 0.0 },
        { "CH1 alone", "CH1", kL, 0.0f, 1.0 },
        { "CH3 does not hear CH1", "CH3", kL, 0.0f, 0.0 },
        { "CH4 is the LFE: silent", "CH4", kLfe, 0.0f, 0.0 },
        { "distance 100 % is 12 dB down", "CH1", kL, 100.0f, std::pow (10.0, -12.0 / 20.0) },
        { "distance 50 %", "CH1", kL, 50.0f, std::pow (10.0, -12.0 * std::pow (0.5, 1.5) / 20.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorRig rig;
        quietTaps (rig);
        tap (rig, 5, 50.0f, 0.0f, 0.0f, c.routing);   // on C
        rig.set (tapParamId (5, tnmx::tapDistance), c.distance);
        rig.prepare (S::create7point1point4());

        auto input = silence (12, 4000);
        input[(std::size_t) c.impulseChannel][0] = 1.0f;
        const auto out = rig.run (input);
        EXPECT_NEAR (out[kC][2400], c.expectedGain, 1e-5);
    }
}

TEST (TapsMode, RotationCarriesTheEchoesAroundTheListener)
{
    ProcessorRig rig;
    quietTaps (rig);
    rig.set ("motionType", 1.0f);   // Rotate CW
    rig.set ("motionSpeed", 0.25f); // a quarter turn a second; tap 1 has phase 0
    tap (rig, 0, 100.0f, 0.0f);
    rig.prepare (S::create7point1point4(), 48000.0, 480);

    auto input = silence (12, 48000 * 3);
    for (int t : { 0, 45600, 93600 })   // echoes at 0.1 s (9 deg), 1.05 s (94.5 deg), 2.05 s (184.5 deg)
        input[kL][(std::size_t) t] = 1.0f;
    const auto out = rig.run (input);

    EXPECT_EQ (loudestChannel (out, 4700, 4900), kC);
    EXPECT_EQ (loudestChannel (out, 50300, 50500), kRss);
    const int behind = loudestChannel (out, 98300, 98500);
    EXPECT_TRUE (behind == 6 || behind == 7) << behind;   // Lrs / Rrs
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_TRUE (std::isfinite (v));
}

// A tap switched off fades by its gain's 15 ms glide, whatever the block
// size, and is silent once that has died away.
TEST (TapsMode, SwitchingATapOffFadesItByItsGainAtAnyBlockSize)
{
    for (const int block : { 1, 256 })
    {
        SCOPED_TRACE (block);
        ProcessorRig rig;
        quietTaps (rig);
        tap (rig, 0, 10.0f, 30.0f);
        rig.prepare (S::create7point1point4(), 48000.0, 256);

        const auto steady = [] (int n)
        {
            auto input = silence (12, n);
            std::fill (input[kL].begin(), input[kL].end(), 0.25f);
            return input;
        };
        for (int b = 0; b < 8; ++b)
            rig.run (steady (256));   // the echo is steady at 0.25 on R

        rig.set (tapParamId (0, tnmx::tapOn), 0.0f);
        std::vector<float> fading;
        for (int b = 0; b < 9600 / block; ++b)
        {
            const auto out = rig.run (steady (block));
            fading.insert (fading.end(), out[kR].begin(), out[kR].end());
        }
        EXPECT_NEAR (fading[0], 0.25f, 1e-3f);
        EXPECT_NEAR (fading[720], 0.25f * std::exp (-1.0f), 0.01f);   // 15 ms: one time constant
        for (std::size_t i = 1; i < fading.size(); ++i)
            ASSERT_LE (fading[i], fading[i - 1] + 1e-6f) << i;     // a glide, no jump
        EXPECT_LT (fading.back(), 1e-4f);

        for (int b = 0; b < 200; ++b)
            rig.run (steady (256));
        EXPECT_EQ (peakOf (rig.run (steady (256))[kR]).second, 0.0f);
    }
}

// In blocks under 256 samples the loudspeaker gains are set every few
// blocks, but a tap switched on between two settings sounds from the next
// block, rising with its gain's glide, not when the panning comes round.
TEST (TapsMode, ATapSwitchedOnBetweenTwoPanningsSoundsAtOnce)
{
    ProcessorRig rig;
    quietTaps (rig);
    tap (rig, 0, 10.0f, 30.0f);
    rig.set (tapParamId (0, tnmx::tapOn), 0.0f);
    rig.prepare (S::create7point1point4(), 48000.0, 16);

    const auto steady = [] (int n)
    {
        auto input = silence (12, n);
        std::fill (input[kL].begin(), input[kL].end(), 0.25f);
        return input;
    };
    for (int b = 0; b < 16 * 4 + 3; ++b)   // the switch falls inside a 256-sample ramp
        EXPECT_EQ (peakOf (rig.run (steady (16))[kR]).second, 0.0f);

    rig.set (tapParamId (0, tnmx::tapOn), 1.0f);
    std::vector<float> rising;
    for (int b = 0; b < 48000 / 16; ++b)
    {
        const auto out = rig.run (steady (16));
        rising.insert (rising.end(), out[kR].begin(), out[kR].end());
    }
    EXPECT_GT (rising[15], 1.0e-4f);    // within the first block
    for (std::size_t i = 1; i < rising.size(); ++i)
        ASSERT_GE (rising[i], rising[i - 1] - 1e-6f) << i;   // a glide, no jump
    EXPECT_NEAR (rising.back(), 0.25f, 1e-3f);
}

TEST (TapsMode, PublishesTheEffectiveTapDelays)
{
    ProcessorRig rig;
    quietTaps (rig);
    tap (rig, 2, 100.0f, 0.0f);
    rig.set (tapParamId (2, tnmx::tapDistance), 50.0f);
    rig.set ("wallSnap", 1.0f);
    rig.set ("roomSize", 12.0f);
    rig.prepare (S::stereo());
    rig.run (silence (2, 512));

    const auto& d = rig.processor.getDisplayState();
    EXPECT_NEAR (d.tapDelayMs[2].load(), 18.0 / 343.0 * 1000.0, 1e-3);   // 10 m limited to 6 m: (12 + 6) / 343 s
    EXPECT_EQ (d.activeTaps.load(), 1);
}

//==============================================================================
/** PARTICLES with a single particle straight at its time and gain. */
void oneParticle (ProcessorRig& rig)
{
    rig.setQuietDefaults();
    rig.set ("mode", 2.0f);
    rig.set ("particleCount", 1.0f);
    rig.set ("particleTime", 100.0f);
    rig.set ("particleTimeDiv", 0.0f);
    rig.set ("particleGainDiv", 0.0f);
    rig.set ("particleDistance", 0.0f);
    rig.set ("particlePanDiv", 0.0f);
    rig.set ("particleGain", -6.0f);
    rig.set ("particleFeedback", 0.0f);
}

TEST (ParticlesMode, AParticleEchoesTheMonoSumAtItsTimeAndLevelWithUnitPower)
{
    for (const bool dopplerFree : { false, true })
    {
        SCOPED_TRACE (dopplerFree ? "Doppler-free" : "gliding");
        ProcessorRig rig;
        oneParticle (rig);
        rig.set ("dopplerFree", dopplerFree ? 1.0f : 0.0f);
        rig.prepare (S::create7point1point4());

        auto input = silence (12, 9600);
        input[kL][0] = 0.5f;
        input[kR][0] = 0.5f;   // mono sum of 11 directional channels: 1 / sqrt (11)
        const auto out = rig.run (input);

        double e = 0.0;
        for (int c = 0; c < 12; ++c)
            e += (double) out[(std::size_t) c][4800] * out[(std::size_t) c][4800];
        const double expected = 1.0 / std::sqrt (11.0) * std::pow (10.0, -6.0 / 20.0);
        EXPECT_NEAR (std::sqrt (e), expected, 1e-5);
        EXPECT_EQ (out[kLfe][4800], 0.0f);

        double elsewhere = 0.0;
        for (int c = 0; c < 12; ++c)
            elsewhere += energy (out[(std::size_t) c], 0, 9600);
        EXPECT_NEAR (elsewhere, e, 1e-9);
        EXPECT_EQ (rig.processor.getDisplayState().particleCount.load(), 1);
    }
}

TEST (ParticlesMode, EveryParticleOfTheCloudSounds)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("mode", 2.0f);
    rig.set ("particleCount", 12.0f);
    rig.prepare (S::stereo());

    auto input = silence (2, 48000);
    input[0][0] = 1.0f;
    const auto out = rig.run (input);

    // The cloud of the same parameters, built independently.
    tnmx::ParticleField field;
    field.rebuild (rig.processor.readParameters().particles);
    ASSERT_EQ (field.getCount(), 12);
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        const int at = (int) std::floor (field[k].timeMs * 48.0);
        const double e = energy (out[0], at - 2, at + 4) + energy (out[1], at - 2, at + 4);
        EXPECT_GT (e, 0.1 * std::pow (10.0, field[k].gainDb / 10.0) / 2.0);
    }
}

struct CloudPreset
{
    const char* name;
    float count, pattern, distribution, time, feedback, timeDiv, gainDiv, panDiv, distance, air;
};

void PrintTo (const CloudPreset& p, std::ostream* os) { *os << p.name; }

class ParticleFeedback : public testing::TestWithParam<CloudPreset>
{
};

// The two dense factory clouds: with the fed-back sum not normalised their
// loops gain 4.3 and 9.5 and blow up.
TEST_P (ParticleFeedback, DenseCloudsStayBoundedAndDecayAtTheirFeedbackRate)
{
    const auto& p = GetParam();
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("mode", 2.0f);
    rig.set ("particleCount", p.count);
    rig.set ("particlePattern", p.pattern);
    rig.set ("particleDistribution", p.distribution);
    rig.set ("particleTime", p.time);
    rig.set ("particleGain", -6.0f);
    rig.set ("particleFeedback", p.feedback);
    rig.set ("particleTimeDiv", p.timeDiv);
    rig.set ("particleGainDiv", p.gainDiv);
    rig.set ("particlePanDiv", p.panDiv);
    rig.set ("particleDistance", p.distance);
    rig.set ("airAmount", p.air);
    rig.prepare (S::stereo());

    // Ten seconds of noise: far beyond the time a runaway loop needs. The
    // wet meter reads before the output clip, so it shows any growth.
    juce::Random random (3);
    const int block = 512, loud = 48000 * 10 / block * block, tail = 48000 * 6 / block * block;
    auto input = silence (2, loud + tail);
    for (int i = 0; i < loud; ++i)
        input[0][(std::size_t) i] = input[1][(std::size_t) i] = 0.1f * (random.nextFloat() * 2.0f - 1.0f);

    Signal out = silence (2, 0);
    std::vector<float> wetPeaks;
    for (int start = 0; start < loud + tail; start += block)
    {
        Signal slice = silence (2, block);
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[(std::size_t) c].begin() + start, block, slice[(std::size_t) c].begin());
        const auto processed = rig.run (slice);
        for (int c = 0; c < 2; ++c)
            out[(std::size_t) c].insert (out[(std::size_t) c].end(), processed[(std::size_t) c].begin(), processed[(std::size_t) c].end());
        const auto& d = rig.processor.getDisplayState();
        wetPeaks.push_back (std::max (d.wetPeakDb[0].load(), d.wetPeakDb[1].load()));
    }
    const auto peakIn = [&] (int fromBlock, int toBlock)
    { return *std::max_element (wetPeaks.begin() + fromBlock, wetPeaks.begin() + toBlock); };
    const int blocksPerSecond = 48000 / block;
    EXPECT_LT (peakIn (0, loud / block), 0.0f) << "the cloud's loop runs away";
    EXPECT_LT (peakIn (9 * blocksPerSecond, 10 * blocksPerSecond), peakIn (1 * blocksPerSecond, 2 * blocksPerSecond) + 3.0f);

    // Each pass is `feedback` of the one before: over the tail, the energy
    // falls by at least that rate per particle time (air and the spread of
    // the cloud only make it fall faster).
    const int window = (int) (p.time * 48.0f);
    const double first = energy (out[0], loud, loud + window) + energy (out[1], loud, loud + window);
    const int later = loud + 5 * window;
    const double fifth = energy (out[0], later, later + window) + energy (out[1], later, later + window);
    const double fb = p.feedback / 100.0;
    EXPECT_GT (first, 0.0);
    EXPECT_LT (fifth / first, std::pow (fb * fb, 5.0) * 4.0) << "decays slower than its feedback";
}

INSTANTIATE_TEST_SUITE_P (Presets, ParticleFeedback,
                          testing::Values (CloudPreset { "ParticleHalo", 48, 0, 0, 400, 30, 40, 8, 90, 50, 45 },
                                           CloudPreset { "DistantRain", 96, 3, 1, 700, 45, 60, 12, 140, 90, 90 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** Number of sign changes of x in [from, to). */
int crossings (const std::vector<float>& x, int from, int to)
{
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        n += (x[(std::size_t) i - 1] < 0.0f) != (x[(std::size_t) i] < 0.0f);
    return n;
}

TEST (ParticlesMode, ChangingTheCountIsCleanBothWays)
{
    ProcessorRig rig;
    rig.setQuietDefaults();
    rig.set ("mode", 2.0f);
    rig.set ("particleCount", 1.0f);
    rig.set ("particleTime", 700.0f);
    rig.prepare (S::stereo());

    // A steady 200 Hz sine: every particle's echo is the same sine, so the
    // output stays a 200 Hz sine whatever the count, if nothing glides.
    const int block = 512, blocks = 160;
    auto input = silence (2, block * blocks);
    for (int i = 0; i < block * blocks; ++i)
        input[0][(std::size_t) i] = input[1][(std::size_t) i] = 0.3f * std::sin (2.0f * 3.14159265f * 200.0f * (float) i / 48000.0f);

    auto slice = [&] (int b)
    {
        Signal s = silence (2, block);
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[(std::size_t) c].begin() + b * block, block, s[(std::size_t) c].begin());
        return s;
    };

    Signal out = silence (2, 0);
    const auto append = [&] (const Signal& s)
    {
        for (int c = 0; c < 2; ++c)
            out[(std::size_t) c].insert (out[(std::size_t) c].end(), s[(std::size_t) c].begin(), s[(std::size_t) c].end());
    };
    for (int b = 0; b < 120; ++b)
        append (rig.run (slice (b)));

    rig.set ("particleCount", 24.0f);   // new particles join at their own delays
    for (int b = 120; b < 140; ++b)
        append (rig.run (slice (b)));
    const int joined = 120 * block;
    for (int c = 0; c < 2; ++c)
    {
        const int n = crossings (out[(std::size_t) c], joined, joined + 20 * block);
        EXPECT_NEAR (n, 2.0 * 200.0 * 20 * block / 48000.0, 6.0) << "channel " << c;   // no pitch glide
    }

    rig.set ("particleCount", 1.0f);    // the removed ones fade out over 25 ms
    for (int b = 140; b < 160; ++b)
        append (rig.run (slice (b)));
    const int removed = 140 * block;
    for (int c = 0; c < 2; ++c)
    {
        const auto& x = out[(std::size_t) c];
        float largestStep = 0.0f;
        for (int i = removed - 64; i < removed + 2 * block; ++i)
            largestStep = std::max (largestStep, std::abs (x[(std::size_t) i] - x[(std::size_t) i - 1]));
        // A 200 Hz sine of this level moves at most about 0.1 per sample here;
        // a particle stopping dead would jump by its whole amplitude.
        EXPECT_LT (largestStep, 0.1f) << "channel " << c;
    }
}

} // namespace

namespace
{

// Every layout from mono to 7.1.4, both spatial modes with their defaults
// moving and feeding back: the echoes come out on the loudspeakers, never on
// the LFE, and nothing but finite samples leaves the plug-in.
TEST (SpatialModes, EveryLayoutEchoesOnItsSpeakersOnly)
{
    using MakeSet = juce::AudioChannelSet (*)();
    const std::pair<const char*, MakeSet> layouts[] {
        { "mono", &S::mono }, { "stereo", &S::stereo }, { "5.1", &S::create5point1 },
        { "7.1", &S::create7point1 }, { "7.1.2", &S::create7point1point2 }, { "7.1.4", &S::create7point1point4 },
    };
    for (const float mode : { 1.0f, 2.0f })
        for (const auto& [name, makeSet] : layouts)
        {
            SCOPED_TRACE (std::string (name) + (mode == 1.0f ? " TAPS" : " PARTICLES"));
            ProcessorRig rig;
            rig.set ("mode", mode);
            rig.set ("dryWet", 100.0f);
            rig.set ("motionType", 3.0f);   // Random
            rig.set ("motionSpeed", 2.0f);
            rig.set ("particleFeedback", 40.0f);
            const auto set = makeSet();
            rig.prepare (set);

            const int channels = set.size();
            auto input = silence (channels, 48000);
            for (int c = 0; c < channels; ++c)
                input[(std::size_t) c][(std::size_t) (100 * c)] = 0.8f;
            const auto out = rig.run (input);

            double total = 0.0;
            for (int c = 0; c < channels; ++c)
            {
                for (float v : out[(std::size_t) c])
                    ASSERT_TRUE (std::isfinite (v));
                const double e = energy (out[(std::size_t) c], 0, 48000);
                if (channels >= 6 && c == kLfe)
                    EXPECT_NEAR (e, 0.64, 1e-6);   // "lfeBypass": the LFE passes dry, echo-free
                else
                    total += e;
            }
            EXPECT_GT (total, 0.01);
        }
}

} // namespace
