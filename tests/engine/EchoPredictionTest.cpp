// The echoes worked out from the parameters against the engine's own
// response to a click on every channel, searched by findEchoes: the same
// echoes, on the same loudspeakers, at the same samples and levels, for each
// mode with feedback, air, fractional delays, the cuts and the mix.

#include "engine/EchoPrediction.h"
#include "engine/Motion.h"
#include "engine/MorvexEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

using tnmx::EngineParameters;
using tnmx::Layout;

// One rate for the engine, the search and the prediction, since echoes are compared by sample
// number.
constexpr double kRate = 48000.0;

/** The engine's response to a unit click on every channel, `seconds` long. */
std::vector<tnmx::Echo> renderedEchoes (const EngineParameters& p, Layout layout, double seconds)
{
    tnmx::MorvexEngine engine;
    engine.prepare (kRate, layout);
    const int channels = tnmx::channelCount (layout);
    const int length = (int) (seconds * kRate);
    std::vector<std::vector<float>> rows ((std::size_t) channels, std::vector<float> ((std::size_t) length, 0.0f));
    // The rows are input and output at once: the click is written here and process replaces it in
    // place with the response.
    for (auto& row : rows)
        row[0] = 1.0f;

    constexpr int block = 512;
    std::vector<float*> pointers ((std::size_t) channels);
    // The last block may be short: 0.5 s is 24000 samples, so 46 blocks of 512 leave 448.
    for (int start = 0; start < length; start += block)
    {
        for (int c = 0; c < channels; ++c)
            pointers[(std::size_t) c] = rows[(std::size_t) c].data() + start;
        engine.setParameters (p);
        engine.process (pointers.data(), channels, std::min (block, length - start));
    }

    std::vector<const float*> read;
    for (const auto& row : rows)
        read.push_back (row.data());
    // With its default start the search passes over the dry click at sample 0, so only later
    // arrivals are returned.
    return tnmx::findEchoes (read.data(), channels, length, kRate);
}

// One parameter set to compare. It is applied on top of quiet(), so a case states only what
// differs from that.
struct Case
{
    const char* name;
    Layout layout;
    // Length of the render. Echoes that arrive later are dropped from the prediction before the
    // comparison.
    double seconds;
    std::function<void (EngineParameters&)> set;
    bool cloudLeftOut = false;   ///< a cloud too dense to work out whole
};

// The common starting point: fully wet, no motion and every tap off. Motion has to be static
// because a moving source would make the response depend on when the click is sent.
EngineParameters quiet()
{
    EngineParameters p;
    p.motionType = tnmx::Motion::Static;
    p.dryWet = 100.0;
    for (auto& t : p.taps)
        t.on = false;
    return p;
}

const Case kCases[] {
    { "one tap at 250 ms, -6 dB, 90 degrees", Layout::Surround714, 0.5, [] (EngineParameters& p)
      {
          p.mode = 1;
          auto& t = p.taps[0];
          t = { true, 0, 250.0, 2, 0, -6.0, 0.0, 90.0, 0.0, 0.0 };
      } },
    { "channels with feedback through the air", Layout::Surround51, 8.0, [] (EngineParameters& p)
      {
          p.mode = 0;
          p.airAmount = 0.4;
          // The uneven step gives delays between samples: channel 1 has 400.3 ms, which is 19214.4
          // samples at 48 kHz, so fractional reads are compared too.
          for (int c = 0; c < tnmx::kNumChannels; ++c)
              p.channels[(std::size_t) c] = { 375.0 + 25.3 * c, -1.5 * c, 0.35 + 0.05 * c, 2, 0, true };
      } },
    { "taps routed, far, filtered and mixed", Layout::Surround714, 6.0, [] (EngineParameters& p)
      {
          p.mode = 1;
          p.airAmount = 0.6;
          p.lowCut = 90.0;
          p.highCut = 5000.0;
          p.dryWet = 60.0;
          p.outputGain = -1.5;
          p.lfeBypass = false;
          p.channels[3] = { 180.0, -3.0, 0.3, 2, 0, true };   // the LFE's own echo
          // For t from 0 to 5 the second value comes out as 0, 1, 2, 3, 8, 1.
          for (int t = 0; t < 6; ++t)
              p.taps[(std::size_t) t] = { true, t % 5 == 4 ? 4 + t : t % 4, 133.3 + 71.7 * t, 2, 0, -2.0 * t,
                                          0.2 + 0.1 * t, -150.0 + 55.0 * t, 10.0 * t, 0.15 * t };
      } },
    { "taps in tempo and snapped to the walls", Layout::Stereo, 4.0, [] (EngineParameters& p)
      {
          p.mode = 1;
          p.tempoSync = true;
          p.bpm = 97.0;
          p.swing = 20.0;
          p.taps[0] = { true, 0, 250.0, 3, 1, -3.0, 0.5, -30.0, 0.0, 0.3 };
          p.taps[1] = { true, 0, 250.0, 2, 2, -3.0, 0.4, 40.0, 0.0, 0.6 };
          p.wallSnap = true;
          p.roomSize = 17.0;
      } },
    { "a particle cloud with feedback", Layout::Stereo, 3.0, [] (EngineParameters& p)
      {
          p.mode = 2;
          p.dryWet = 50.0;
          p.airAmount = 0.45;
          p.particles = { 48, 0, 0, 400.0, -6.0, 0.3, 0.0, 0.0, 0.4, 8.0, 90.0, 0.5 };
      } },
    { "a dense gaussian cloud around the listener", Layout::Surround714, 4.0, [] (EngineParameters& p)
      {
          p.mode = 2;
          p.airAmount = 0.9;
          p.lowCut = 60.0;
          p.highCut = 6000.0;
          p.particles = { 96, 3, 1, 700.0, -6.0, 0.45, 30.0, 10.0, 0.6, 12.0, 140.0, 0.9 };
      },
      true },
};

TEST (EchoPrediction, EqualsTheEnginesResponseToAClick)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        auto p = quiet();
        c.set (p);

        // Worked out from the same parameters, layout and rate as the render, but without running
        // any audio.
        const auto predicted = tnmx::predictEchoes (p, tnmx::busChannelsForLayout (c.layout), kRate);
        const auto rendered = renderedEchoes (p, c.layout, c.seconds);
        ASSERT_FALSE (rendered.empty());
        // Sources run parallel to echoes, one entry for each.
        ASSERT_EQ (predicted.sources.size(), predicted.echoes.size());
        EXPECT_EQ (predicted.passesLeftOut > 0, c.cloudLeftOut);

        // The prediction runs to the end of the response; the render stops at
        // `seconds`. Of a cloud with passes left out, the echoes are those
        // before the first of them can arrive.
        int end = (int) (c.seconds * kRate) - 48;
        // The 48 samples are 1 ms, the range in which findEchoes drops a weaker peak beside a
        // stronger one. Stopping that much earlier keeps sound past the limit from changing which
        // peaks count.
        if (predicted.passesLeftOut > 0)
            end = std::min (end, (int) std::floor (predicted.leftOutFromMs * kRate / 1000.0) - 48);
        // An estimated spread may begin only where passes are left out; before that time
        // everything must be worked out exactly.
        for (const auto& s : predicted.spreads)
        {
            EXPECT_TRUE (! s.estimated || s.startMs >= predicted.leftOutFromMs) << s.startMs;
        }
        // A cloud whose first missing pass came within the first millisecond would leave no time
        // to compare.
        ASSERT_GT (end, 0);
        std::vector<tnmx::Echo> shown;
        for (const auto& e : predicted.echoes)
            if (e.sample < end)
                shown.push_back (e);
        std::vector<tnmx::Echo> heard;
        for (const auto& e : rendered)
            if (e.sample < end)
                heard.push_back (e);
        // Two empty lists would agree with each other, so the window has to contain at least one
        // rendered echo.
        ASSERT_FALSE (heard.empty());

        // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ (shown.size(), heard.size());
        for (std::size_t i = 0; i < heard.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "echo " << i << " on " << heard[i].channel << " at " << heard[i].sample);
            EXPECT_EQ (shown[i].channel, heard[i].channel);
            // The arrival must match to the exact sample, even for fractional delays; only the
            // level has a tolerance.
            EXPECT_EQ (shown[i].sample, heard[i].sample);
            EXPECT_NEAR (shown[i].levelDb, heard[i].levelDb, 0.01);
        }
    }
}

} // namespace
