// The echo analysis: the echoes of hand-made responses, whose peaks are known
// by construction, and of the engine's own response to a click.

#include "engine/EchoAnalysis.h"
#include "engine/MorvexEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

float gainOf (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

struct Expected
{
    int channel, sample;
    double levelDb;
};

void expectEchoes (const std::vector<tnmx::Echo>& found, const std::vector<Expected>& expected)
{
    ASSERT_EQ (found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "echo " << i);
        EXPECT_EQ (found[i].channel, expected[i].channel);
        EXPECT_EQ (found[i].sample, expected[i].sample);
        EXPECT_NEAR (found[i].timeMs, 1000.0 * expected[i].sample / kRate, 1.0e-9);
        EXPECT_NEAR (found[i].levelDb, expected[i].levelDb, 0.01);
    }
}

TEST (EchoAnalysis, FindsEachPeakOnceAndNothingThatIsNoEcho)
{
    std::vector<float> a (8000, 0.0f), b (8000, 0.0f);
    a[0] = 1.0f;                                   // the dry click: no echo
    // An echo that a fractional read spread over three samples, with the
    // ringing of a filter after it (falling, but with maxima of its own).
    a[1000] = 0.20f, a[1001] = gainOf (-6.0), a[1002] = 0.25f;
    for (int k = 3; k < 40; ++k)
        a[(size_t) (1000 + k)] = 0.05f * std::exp (-0.1f * (float) k) * std::sin (1.3f * (float) k);
    a[3000] = -gainOf (-20.0);                     // polarity does not matter
    a[5000] = gainOf (-65.0);                      // under the floor
    a[6000] = a[6001] = gainOf (-12.0);            // a flat top: its first sample
    b[2000] = gainOf (-3.0);
    b[2020] = gainOf (-40.0);                      // within 1 ms of a stronger peak
    b[2100] = gainOf (-40.0);                      // 2 ms away: an echo of its own
    b[7999] = gainOf (-50.0);                      // the last sample counts

    const float* rows[] { a.data(), b.data() };
    expectEchoes (tnmx::findEchoes (rows, 2, 8000, kRate),
                  { { 0, 1001, -6.0 }, { 1, 2000, -3.0 }, { 1, 2100, -40.0 }, { 0, 3000, -20.0 },
                    { 0, 6000, -12.0 }, { 1, 7999, -50.0 } });

    // From sample 0 the click is the first echo; a floor of -70 dB takes the
    // quiet one in.
    const auto all = tnmx::findEchoes (rows, 2, 8000, kRate, 0, -70.0);
    ASSERT_EQ (all.size(), 8u);
    EXPECT_EQ (all.front().sample, 0);
    EXPECT_EQ (all[5].sample, 5000);
    EXPECT_EQ (tnmx::lastEchoSample (all), 7999);
    EXPECT_EQ (tnmx::lastEchoSample ({}), -1);
}

/** The engine's response to a click on every channel of `layout`, `length` samples. */
std::vector<std::vector<float>> engineResponse (const tnmx::EngineParameters& p, tnmx::Layout layout, int length)
{
    tnmx::MorvexEngine engine;
    engine.prepare (kRate, layout);
    const int channels = tnmx::busChannelsForLayout (layout).numChannels;
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    for (auto& row : out)
        row[0] = 1.0f;
    for (int done = 0; done < length; done += 512)
    {
        engine.setParameters (p);
        float* block[tnmx::kNumChannels] {};
        for (int c = 0; c < channels; ++c)
            block[c] = out[(size_t) c].data() + done;
        engine.process (block, channels, std::min (512, length - done));
    }
    return out;
}

std::vector<tnmx::Echo> echoesOf (const std::vector<std::vector<float>>& response)
{
    std::vector<const float*> rows;
    for (const auto& r : response)
        rows.push_back (r.data());
    return tnmx::findEchoes (rows.data(), (int) rows.size(), (int) response[0].size(), kRate);
}

TEST (EchoAnalysis, OneTapArrivesOnTheLoudspeakerItPointsAt)
{
    tnmx::EngineParameters p;
    p.mode = 1;
    p.dryWet = 100.0;
    p.airAmount = 0.0;
    p.taps[0].on = true;
    p.taps[0].time = 250.0;
    p.taps[0].gain = -6.0;
    p.taps[0].azimuth = 90.0;
    p.taps[0].distance = 0.0;

    const auto echoes = echoesOf (engineResponse (p, tnmx::Layout::Stereo, 24000));
    ASSERT_EQ (echoes.size(), 1u);
    EXPECT_EQ (echoes[0].channel, 1);   // R
    EXPECT_EQ (echoes[0].sample, 12000);
    EXPECT_NEAR (echoes[0].timeMs, 250.0, 1.0e-9);
    // The tap listens to both channels, each scaled by 1 / sqrt (2): a click
    // on both reaches it 3 dB up.
    EXPECT_NEAR (echoes[0].levelDb, -6.0 + 10.0 * std::log10 (2.0), 0.05);
}

TEST (EchoAnalysis, FeedbackRepeatsFallByTheFeedbackUntilTheFloor)
{
    tnmx::EngineParameters p;
    p.mode = 0;
    p.dryWet = 100.0;
    p.airAmount = 0.0;
    p.channels[0].time = 100.0;
    p.channels[0].gain = 0.0;
    p.channels[0].feedback = 0.5;
    p.channels[1].active = false;

    const auto echoes = echoesOf (engineResponse (p, tnmx::Layout::Stereo, 96000));
    // Repeat k at k * 100 ms, k * 6.02 dB down, while above -60 dB: ten of them.
    ASSERT_EQ (echoes.size(), 10u);
    for (size_t k = 0; k < echoes.size(); ++k)
    {
        SCOPED_TRACE (testing::Message() << "repeat " << k);
        EXPECT_EQ (echoes[k].channel, 0);
        EXPECT_EQ (echoes[k].sample, 4800 * (int) (k + 1));
        EXPECT_NEAR (echoes[k].levelDb, 20.0 * std::log10 (std::pow (0.5, (double) k)), 0.2);
    }
}

} // namespace
