// The engine driven directly, as the processor drives it, for behaviour that
// needs a hand-made snapshot: damaged parameter values and delay sweeps.

#include "engine/MorvexEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using tnmx::EngineParameters;
using tnmx::Layout;
using tnmx::MorvexEngine;

constexpr double kPi = 3.14159265358979323846;

EngineParameters oneEchoParameters()
{
    EngineParameters p;
    p.dryWet = 100.0;
    p.airAmount = 0.0;
    for (auto& ch : p.channels)
    {
        ch.time = 10.0;
        ch.gain = 0.0;
        ch.feedback = 0.0;
    }
    return p;
}

/** Runs `x` (mono) through the engine in blocks of `block` samples. */
std::vector<float> runMono (MorvexEngine& engine, std::vector<float> x, int block)
{
    for (std::size_t start = 0; start < x.size(); start += (std::size_t) block)
    {
        float* ch = x.data() + start;
        engine.process (&ch, 1, (int) std::min<std::size_t> ((std::size_t) block, x.size() - start));
    }
    return x;
}

// Every double of the snapshot damaged: nothing non-finite reaches the audio,
// and the echoes run at the defaults those fields stand for.
TEST (MorvexEngine, NonFiniteParametersNeverReachTheAudio)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (const double bad : { nan, inf, -inf })
    {
        SCOPED_TRACE (bad);
        MorvexEngine engine;
        engine.prepare (48000.0, Layout::Mono);

        EngineParameters p = oneEchoParameters();
        p.tempoSync = true;
        p.wallSnap = true;
        p.bpm = p.swing = p.roomSize = p.dryWet = p.outputGain = p.airAmount = p.lowCut = p.highCut = p.hostBpm = bad;
        for (auto& ch : p.channels)
            ch.time = ch.gain = ch.feedback = bad;
        engine.setParameters (p);

        std::vector<float> x (48000, 0.0f);
        x[0] = 0.5f;
        const auto y = runMono (engine, x, 512);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));

        // Wall snap at the default 12 m room: the echo lands at 34.985 ms.
        const double delay = engine.getChannelReader (0).delay;
        EXPECT_NEAR (delay, 12.0 / 343.0 * 48000.0, 1.0e-6);
        EXPECT_GT (std::abs (y[1679]) + std::abs (y[1680]), 0.1f);

        // Recovery: a sound snapshot brings the exact echo back.
        engine.setParameters (oneEchoParameters());
        std::vector<float> z (48000, 0.0f);
        z[30000] = 0.5f;
        const auto w = runMono (engine, z, 512);
        EXPECT_NEAR (w[30480], 0.5f, 1.0e-4f);
    }
}

// A delay that moves by 20 samples every 64-sample block, Doppler-free: each
// crossfade runs from the head that is sounding, so the output never steps
// much more than the sine itself does.
TEST (MorvexEngine, DopplerFreeSweepHasNoJumps)
{
    MorvexEngine engine;
    engine.prepare (48000.0, Layout::Mono);
    EngineParameters p = oneEchoParameters();
    p.dopplerFree = true;

    const int block = 64, blocks = 600;
    std::vector<float> buffer ((std::size_t) block);
    double previous = 0.0, largestStep = 0.0;
    long n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        p.channels[0].time = 100.0 + (20.0 * b) / 48.0;   // +20 samples per block
        engine.setParameters (p);
        for (int i = 0; i < block; ++i, ++n)
            buffer[(std::size_t) i] = (float) std::sin (2.0 * kPi * 440.0 * (double) n / 48000.0);
        float* ch = buffer.data();
        engine.process (&ch, 1, block);
        for (int i = 0; i < block; ++i)
        {
            if (b * block + i > 4800 + 100)   // once the first echo sounds
                largestStep = std::max (largestStep, std::abs (buffer[(std::size_t) i] - previous));
            previous = buffer[(std::size_t) i];
        }
    }
    const double sineStep = 2.0 * std::sin (kPi * 440.0 / 48000.0);   // 0.058
    EXPECT_LT (largestStep, sineStep + 0.02);
}

// A Doppler-free jump from 10 to 100 ms. Impulses placed where only the new
// head reads them during the crossfade come out scaled by its weight: the
// raised cosine, 0.1464 a quarter of the way through and 0.8536 at three
// quarters (a linear fade would give 0.25 and 0.75). The fade lasts 25 ms.
TEST (MorvexEngine, DopplerFreeJumpIsARaisedCosineCrossfadeOf25Ms)
{
    struct Probe { double fade, weight; };
    const Probe probes[] = { { 0.25, 0.1464466094 }, { 0.75, 0.8535533906 } };

    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        MorvexEngine engine;
        engine.prepare (rate, Layout::Mono);
        EngineParameters p = oneEchoParameters();
        p.dopplerFree = true;
        engine.setParameters (p);

        const int jump = 8192;
        const double fadeSamples = 0.025 * rate;
        const int newDelay = (int) std::lround (0.1 * rate);
        std::vector<float> x ((std::size_t) (jump + 2 * fadeSamples), 0.0f);
        // The first sample of the crossfade already sounds one step of it.
        const auto sampleAt = [&] (double fade) { return jump + (int) std::lround (fade * fadeSamples) - 1; };
        for (const auto& probe : probes)
            x[(std::size_t) (sampleAt (probe.fade) - newDelay)] = 0.5f;

        auto before = std::vector<float> (x.begin(), x.begin() + jump);
        before = runMono (engine, before, 512);

        p.channels[0].time = 100.0;
        engine.setParameters (p);
        std::vector<float> y (x.begin() + jump, x.end());
        int fading = 0;
        for (std::size_t i = 0; i < y.size(); ++i)
        {
            float* ch = y.data() + i;
            engine.process (&ch, 1, 1);
            fading += engine.getChannelReader (0).fade < 1.0f ? 1 : 0;
        }

        for (const auto& probe : probes)
        {
            SCOPED_TRACE (probe.fade);
            EXPECT_NEAR (y[(std::size_t) (sampleAt (probe.fade) - jump)], 0.5 * probe.weight, 0.5 * 2.5e-3);
        }
        EXPECT_NEAR (fading, fadeSamples, 1.0);
    }
}

// Doppler-free off: the same sweep glides (pitch bend) without a jump either.
TEST (MorvexEngine, GlidingSweepIsSmooth)
{
    MorvexEngine engine;
    engine.prepare (48000.0, Layout::Mono);
    EngineParameters p = oneEchoParameters();

    std::vector<float> buffer (64);
    double previous = 0.0, largestStep = 0.0;
    long n = 0;
    for (int b = 0; b < 600; ++b)
    {
        p.channels[0].time = 100.0 + (20.0 * b) / 48.0;
        engine.setParameters (p);
        for (auto& v : buffer)
            v = (float) std::sin (2.0 * kPi * 440.0 * (double) n++ / 48000.0);
        float* ch = buffer.data();
        engine.process (&ch, 1, 64);
        for (std::size_t i = 0; i < buffer.size(); ++i)
        {
            if (b > 100)
                largestStep = std::max (largestStep, std::abs (buffer[i] - previous));
            previous = buffer[i];
        }
    }
    EXPECT_LT (largestStep, 0.08);
}

// A session reopened in a host plays the samples it played before, however
// long the plug-in ran before the audio: channels and still taps at delay
// times a hair off whole samples (where the read's side taps are tiny, and so
// carry every bit of the fraction into the output) give the same bits after
// 4 s of silence.
TEST (MorvexEngine, PlaysTheSameBitsHoweverLongItRanBefore)
{
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        EngineParameters p = oneEchoParameters();
        p.mode = mode;
        p.channels[0].time = 10.0 + 2.0e-9;
        p.channels[0].feedback = 0.6;
        p.taps[0].on = true;
        p.taps[0].time = 20.0 + 2.0e-9;
        p.taps[0].feedback = 0.6;

        std::vector<float> click (9600, 0.0f);
        click[10] = 1.0f;
        const auto run = [&] (int silentSamples)
        {
            MorvexEngine engine;
            engine.prepare (48000.0, Layout::Mono);
            engine.setParameters (p);
            runMono (engine, std::vector<float> ((std::size_t) silentSamples, 0.0f), 480);
            return runMono (engine, click, 480);
        };
        const auto fresh = run (0), later = run (192000);
        ASSERT_NE (fresh, std::vector<float> (click.size(), 0.0f));
        EXPECT_EQ (fresh, later);
    }
}

// Before prepare, and for empty blocks, nothing is touched.
TEST (MorvexEngine, UnpreparedOrEmptyBlocksPassUnchanged)
{
    MorvexEngine engine;
    std::vector<float> x { 0.5f, -0.25f, std::numeric_limits<float>::quiet_NaN() };
    float* ch = x.data();
    engine.process (&ch, 1, 3);
    EXPECT_EQ (x[0], 0.5f);
    EXPECT_TRUE (std::isnan (x[2]));

    engine.prepare (44100.0, Layout::Stereo);
    engine.process (&ch, 1, 0);
    EXPECT_EQ (engine.getMotionTime(), 0.0);
    EXPECT_EQ (engine.getMeters().inputPeakDb[0], -200.0f);
}

// Preparing again for another rate resizes every line and empties it.
TEST (MorvexEngine, PrepareAgainResizesAndClears)
{
    MorvexEngine engine;
    engine.prepare (48000.0, Layout::Mono);
    engine.setParameters (oneEchoParameters());
    std::vector<float> x (256, 0.25f);
    runMono (engine, x, 256);

    engine.prepare (96000.0, Layout::Mono);
    EXPECT_EQ (engine.getChannelLine (0).getLength(), 524288);
    EXPECT_EQ (engine.getChannelLine (11).getLength(), 524288);
    const float* data = engine.getChannelLine (0).data();
    EXPECT_TRUE (std::all_of (data, data + 1024, [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (engine.getChannelLine (0).getWriteIndex(), 0);
}

// A mode left idle does not follow its settings, but when it fades in again
// each source sounds from where it stands then: moved while idle from the
// front (C) to the right surround (Rs at 110), a tap or the particle cloud
// gives the centre nothing, not even during the first block of its fade-in.
TEST (MorvexEngine, AModeFadingInSoundsWhereItsSourcesStandNow)
{
    for (const int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode == 1 ? "TAPS" : "PARTICLES");
        MorvexEngine engine;
        engine.prepare (48000.0, Layout::Surround51);
        EngineParameters p;
        p.mode = mode;
        p.dryWet = 100.0;
        p.airAmount = 0.0;
        for (auto& ch : p.channels)
            ch.active = false;
        p.taps[0].on = true;
        p.taps[0].time = 1.0;
        p.taps[0].distance = 0.0;
        p.particles.count = 1;
        p.particles.time = 1.0;
        p.particles.timeDiv = 0.0;
        p.particles.panDiv = 0.0;
        p.particles.elevation = 0.0;
        p.particles.pattern = 2;   // Vertical: within 25 degrees of the cloud's azimuth

        const int block = 512, numChannels = 6;
        std::vector<std::vector<float>> x ((std::size_t) numChannels, std::vector<float> ((std::size_t) block));
        float* channels[numChannels];
        const auto run = [&]
        {
            for (int c = 0; c < numChannels; ++c)
            {
                std::fill (x[(std::size_t) c].begin(), x[(std::size_t) c].end(), c == 3 ? 0.0f : 0.25f);
                channels[c] = x[(std::size_t) c].data();
            }
            engine.setParameters (p);
            engine.process (channels, numChannels, block);
        };

        run();   // the source at the front
        p.mode = 0;
        for (int b = 0; b < 20; ++b)
            run();   // CHANNELS (silent), long after the other mode faded out
        p.taps[0].azimuth = p.particles.azimuth = 110.0;
        run();
        p.mode = mode;
        run();   // the first block of the fade-in

        const auto peak = [&] (int c) { return *std::max_element (x[(std::size_t) c].begin(), x[(std::size_t) c].end()); };
        EXPECT_GT (peak (5), 0.01f);
        EXPECT_EQ (peak (2), 0.0f);
    }
}

// The processor gives the engine a snapshot only when the parameters change,
// and the engine then keeps what follows from them alone (delay, gain,
// feedback, air and output targets, the cut filters, still taps' panning,
// the particles' targets): over changes of every kind, particles leaving and
// joining the cloud among them, with the taps' and the particles' motion
// running, static or switched between, and modes left idle and taken up
// again, the output is that of a snapshot set before every block, to the bit.
TEST (MorvexEngine, ParametersSetOnlyWhenTheyChangeGiveTheSameBits)
{
    EngineParameters p;
    p.dryWet = 60.0;
    p.airAmount = 30.0;
    p.lowCut = 150.0;
    p.highCut = 9000.0;
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        p.channels[(std::size_t) c].time = 3.0 + 1.7 * c;
        p.channels[(std::size_t) c].feedback = 0.4;
    }
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        auto& tap = p.taps[(std::size_t) j];
        tap.on = j % 3 != 2;
        tap.time = 2.0 + 1.3 * j;
        tap.feedback = 0.3;
        tap.azimuth = -170.0 + 21.0 * j;
        tap.elevation = 10.0 * (j % 4);
        tap.distance = 0.1 * (j % 7);
    }
    p.particles.count = 12;
    p.particles.time = 6.0;
    p.particles.timeDiv = 0.5;

    // Block by block, the changes of the run.
    using Change = void (*) (EngineParameters&);
    const std::vector<std::pair<int, Change>> changes {
        { 0, [] (EngineParameters& q) { q.motionType = 1; q.motionSpeed = 2.0; } },   // Rotate CW
        { 30, [] (EngineParameters& q) { q.taps[4].gain = -9.0; q.channels[2].time = 7.5; } },
        { 40, [] (EngineParameters& q) { q.mode = 1; } },
        { 55, [] (EngineParameters& q) { q.taps[0].on = false; } },   // fades by its gain, then its ramps
        { 90, [] (EngineParameters& q) { q.motionType = 0; } },       // still: the panning stays
        { 120, [] (EngineParameters& q) { q.taps[5].azimuth = 95.0; q.airAmount = 70.0; } },
        { 140, [] (EngineParameters& q) { q.mode = 2; q.motionType = 5; } },
        { 150, [] (EngineParameters& q) { q.particles.count = 5; } },   // seven particles fade out, over blocks
        { 158, [] (EngineParameters& q) { q.particles.count = 16; q.particles.gain = -2.0; } },   // and eleven join
        { 163, [] (EngineParameters& q) { q.particles.time = 9.0; q.particles.feedback = 0.5; q.motionType = 1; } },
        { 170, [] (EngineParameters& q) { q.taps[7].time = 30.0; q.outputGain = -4.0; q.lowCut = 20.0; } },   // while idle
        { 185, [] (EngineParameters& q) { q.mode = 1; } },
        { 215, [] (EngineParameters& q) { q.mode = 0; q.dopplerFree = true; q.highCut = 20000.0; } },
        { 240, [] (EngineParameters& q) { q.channels[0].time = 12.0; q.bypass = true; } },
        { 260, [] (EngineParameters& q) { q.bypass = false; } },
    };
    const int numBlocks = 290, block = 64, numChannels = 12;

    const auto run = [&] (bool everyBlock)
    {
        MorvexEngine engine;
        engine.prepare (48000.0, Layout::Surround714);
        EngineParameters q = p;
        std::vector<float> out;
        std::vector<std::vector<float>> x ((std::size_t) numChannels, std::vector<float> ((std::size_t) block));
        float* channels[numChannels];
        std::size_t next = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            bool changed = b == 0;
            for (; next < changes.size() && changes[next].first == b; ++next, changed = true)
                changes[next].second (q);
            if (changed || everyBlock)
                engine.setParameters (q);
            for (int c = 0; c < numChannels; ++c)
            {
                for (int i = 0; i < block; ++i)
                    x[(std::size_t) c][(std::size_t) i] = (b * block + i) % (97 + 13 * c) == 0 ? 0.5f : 0.0f;
                channels[c] = x[(std::size_t) c].data();
            }
            engine.process (channels, numChannels, block);
            for (const auto& ch : x)
                out.insert (out.end(), ch.begin(), ch.end());
        }
        return out;
    };
    const auto everyBlock = run (true), onChange = run (false);
    ASSERT_GT (*std::max_element (everyBlock.begin(), everyBlock.end()), 0.01f);
    ASSERT_EQ (everyBlock.size(), onChange.size());
    for (std::size_t k = 0; k < everyBlock.size(); ++k)
        ASSERT_EQ (everyBlock[k], onChange[k]) << "block " << k / (std::size_t) (numChannels * block) << ", channel "
                                               << k / (std::size_t) block % (std::size_t) numChannels;
}

} // namespace
