// Whole impulse responses of the engine, recorded once and held to within
// 1e-6 of their peak: every mode with every delay gliding, Doppler-free heads
// crossfading, delays shorter than one 256-sample pass, mode switches and a
// bypass fade, on every layout and at host blocks of 1, 16, 64, 97 and 512
// samples, with both builds of the kernels. Work on how the engine computes
// (vector lanes, other kernels, cheaper trigonometry) must leave all of them
// where they are.
//
// The recording was made by the disabled test below (run it with
// --gtest_also_run_disabled_tests --gtest_filter=ImpulseResponses.DISABLED_*).
// Regenerate it only for a change that is meant to change the sound, and say
// so in the commit.

#include "engine/Kernels.h"
#include "engine/Motion.h"
#include "engine/MorvexEngine.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{

using tnmx::EngineParameters;
using tnmx::Layout;

const juce::File recordingFile = juce::File (MORVEX_FIXTURE_DIR).getChildFile ("impulse-responses.bin.gz");

// 16 kHz keeps the recording small; the glides, fades and passes are as long
// in samples as their time constants make them at that rate.
constexpr double kRate = 16000.0;
constexpr int kLength = 2048;

enum Scenario { channelsMode, tapsMode, particlesMode, modeSwitches };
const char* const kScenarioNames[] { "channels", "taps", "particles", "switches" };

/** Delay offset (ms) of the block that starts at `sample`: still, then
    gliding every block, then jumping (Doppler-free) a few times. */
double timeOffsetMs (int sample)
{
    if (sample < 512)
        return 0.0;
    if (sample < 1024)
        return 2.0 * std::sin (0.013 * sample);
    return 1.0 + 0.8 * ((sample / 200) % 3);
}

EngineParameters parametersAt (Scenario scenario, int sample)
{
    EngineParameters p;
    p.mode = scenario == tapsMode ? 1 : (scenario == particlesMode ? 2 : 0);
    if (scenario == modeSwitches)
        p.mode = sample < 512 ? 0 : (sample < 1024 ? 1 : (sample < 1536 ? 2 : 0));
    p.bypass = scenario == modeSwitches && sample >= 1700 && sample < 1900;
    p.dopplerFree = scenario != modeSwitches && sample >= 1024;
    p.dryWet = 60.0;
    p.airAmount = 0.4;
    p.lowCut = 90.0;
    p.highCut = 5000.0;
    p.outputGain = -1.5;
    p.lfeBypass = false;
    // Fast rotation, so that the loudspeaker gains move in every block; the
    // switches hold still (a mode fading in starts from where it stands).
    p.motionType = scenario == modeSwitches ? tnmx::Motion::Static : tnmx::Motion::RotateCW;
    p.motionSpeed = 3.0;

    const double offset = scenario == modeSwitches ? 0.0 : timeOffsetMs (sample);
    for (int c = 0; c < tnmx::kNumChannels; ++c)
    {
        auto& ch = p.channels[(std::size_t) c];
        ch.time = 3.0 + 2.3 * c + offset;   // 3..28 ms: the first six under one pass
        ch.gain = -1.0 - 0.5 * c;
        ch.feedback = 0.5;
        ch.active = c != 7;
    }
    for (int j = 0; j < tnmx::kNumTaps; ++j)
    {
        auto& tap = p.taps[(std::size_t) j];
        tap.on = j != 5;
        tap.routing = j;
        tap.time = 2.5 + 3.1 * j + offset;
        tap.gain = -2.0;
        tap.feedback = 0.4;
        tap.azimuth = -170.0 + 23.0 * j;
        tap.elevation = 20.0 * (j % 4);
        tap.distance = 0.1 + 0.05 * j;
    }
    auto& cloud = p.particles;
    cloud.count = 24;
    cloud.time = 12.0 + offset;
    cloud.timeDiv = 0.8;   // 2.4..21.6 ms: many under one pass
    cloud.feedback = 0.5;
    cloud.gainDiv = 6.0;
    cloud.panDiv = 90.0;
    cloud.distance = 0.5;
    return p;
}

/** Clicks on every channel at three times, each channel its own level. */
std::vector<std::vector<float>> clicks (int numChannels)
{
    std::vector<std::vector<float>> x ((std::size_t) numChannels, std::vector<float> ((std::size_t) kLength, 0.0f));
    for (int c = 0; c < numChannels; ++c)
        for (int at : { 0, 600, 1100 })
            x[(std::size_t) c][(std::size_t) at] = (c % 2 == 0 ? 1.0f : -1.0f) * (1.0f - 0.04f * (float) c);
    return x;
}

struct Case
{
    Scenario scenario;
    Layout layout;
    int block;

    std::string name() const
    {
        std::string layoutText;
        for (const char* l = tnmx::layoutName (layout); *l != 0; ++l)
            if (*l != '.')
                layoutText += *l;
        return std::string (kScenarioNames[scenario]) + "_" + layoutText + "_block" + std::to_string (block);
    }
};

std::vector<Case> allCases()
{
    // 7.1.4 at every block size; the other layouts each at a different size
    // in each scenario.
    const int blocks[] { 1, 16, 64, 97, 512 };
    std::vector<Case> cases;
    for (int s = 0; s < 4; ++s)
    {
        for (int b : blocks)
            cases.push_back ({ (Scenario) s, Layout::Surround714, b });
        for (int l = 0; l < 5; ++l)
            cases.push_back ({ (Scenario) s, (Layout) l, blocks[(l + s) % 5] });
    }
    return cases;
}

/** The engine's output for a case, channel by channel. */
std::vector<std::vector<float>> render (const Case& c)
{
    tnmx::MorvexEngine engine;
    engine.prepare (kRate, c.layout);
    const int numChannels = tnmx::channelCount (c.layout);
    auto x = clicks (numChannels);
    for (int start = 0; start < kLength; start += c.block)
    {
        const int n = std::min (c.block, kLength - start);
        float* channels[tnmx::kNumChannels];
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = x[(std::size_t) ch].data() + start;
        engine.setParameters (parametersAt (c.scenario, start));
        engine.process (channels, numChannels, n);
    }
    return x;
}

// The recording holds each response in steps of 2e-7 of its peak (an
// error of at most a tenth of the tolerance): each channel's differences
// from one sample to the next, as unsigned (zigzag) values split into four
// byte planes, so that the compressor finds the runs of zeros in the high
// bytes.
constexpr double kStepOfPeak = 2.0e-7;

using Response = std::vector<std::vector<float>>;
using Recording = std::map<std::string, Response>;

void write (juce::OutputStream& out, const std::string& name, const Response& x)
{
    double peak = 1.0e-30;
    for (const auto& ch : x)
        for (float v : ch)
            peak = std::max (peak, (double) std::abs (v));
    const double step = peak * kStepOfPeak;

    std::vector<std::uint32_t> codes;
    for (const auto& ch : x)
    {
        std::int64_t previous = 0;
        for (float v : ch)
        {
            const auto q = (std::int64_t) std::llround ((double) v / step);
            const auto d = (std::int32_t) (q - previous);
            codes.push_back (((std::uint32_t) d << 1) ^ (std::uint32_t) (d >> 31));
            previous = q;
        }
    }
    out.writeString (name);
    out.writeInt ((int) x.size());
    out.writeInt (kLength);
    out.writeDouble (step);
    for (int plane = 0; plane < 4; ++plane)
        for (auto code : codes)
            out.writeByte ((char) ((code >> (8 * plane)) & 0xFFu));
}

const Recording& recording()
{
    static const Recording loaded = []
    {
        Recording r;
        juce::FileInputStream file (recordingFile);
        if (! file.openedOk())
            return r;
        juce::GZIPDecompressorInputStream in (file);
        while (! in.isExhausted())
        {
            const auto name = in.readString().toStdString();
            const int numChannels = in.readInt(), length = in.readInt();
            const double step = in.readDouble();
            if (name.empty() || numChannels <= 0 || numChannels > tnmx::kNumChannels || length != kLength)
                break;
            std::vector<std::uint32_t> codes ((std::size_t) (numChannels * length), 0u);
            for (int plane = 0; plane < 4; ++plane)
                for (auto& code : codes)
                    code |= (std::uint32_t) (std::uint8_t) in.readByte() << (8 * plane);

            auto& x = r[name];
            x.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) length));
            std::size_t k = 0;
            for (auto& ch : x)
            {
                std::int64_t q = 0;
                for (auto& v : ch)
                {
                    const auto code = codes[k++];
                    q += (std::int32_t) ((code >> 1) ^ (0u - (code & 1u)));
                    v = (float) ((double) q * step);
                }
            }
        }
        return r;
    }();
    return loaded;
}

TEST (ImpulseResponses, DISABLED_Record)
{
    recordingFile.deleteFile();
    juce::FileOutputStream file (recordingFile);
    ASSERT_TRUE (file.openedOk());
    juce::GZIPCompressorOutputStream out (file, 9);
    for (const auto& c : allCases())
        write (out, c.name(), render (c));
}

class ImpulseResponses : public testing::TestWithParam<Case>
{
};

TEST_P (ImpulseResponses, StayAsRecorded)
{
    const auto& c = GetParam();
    const auto it = recording().find (c.name());
    ASSERT_NE (it, recording().end()) << "no recording of " << c.name() << " in " << recordingFile.getFullPathName();
    const auto& expected = it->second;
    ASSERT_EQ (render (c).size(), expected.size());

    double peak = 0.0;
    for (const auto& ch : expected)
        for (float v : ch)
            peak = std::max (peak, (double) std::abs (v));
    ASSERT_GT (peak, 0.1);   // a recording with echoes in it

    // The whole response of every channel, from the baseline kernels and
    // from the AVX2 ones where the CPU has them.
    const double tolerance = 1.0e-6 * peak;
    for (const auto set : { tnmx::KernelSet::baseline, tnmx::KernelSet::avx2 })
    {
        tnmx::useKernels (set);
        SCOPED_TRACE (tnmx::kernels().name);
        const auto actual = render (c);
        for (std::size_t ch = 0; ch < expected.size(); ++ch)
        {
            double worst = 0.0;
            std::size_t worstAt = 0;
            for (std::size_t i = 0; i < expected[ch].size(); ++i)
            {
                const double error = std::abs ((double) actual[ch][i] - (double) expected[ch][i]);
                if (error > worst)
                {
                    worst = error;
                    worstAt = i;
                }
            }
            EXPECT_LE (worst, tolerance) << "channel " << ch << ", sample " << worstAt << ": " << actual[ch][worstAt]
                                         << " for " << expected[ch][worstAt];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryModeLayoutAndBlock, ImpulseResponses, testing::ValuesIn (allCases()),
                          [] (const testing::TestParamInfo<Case>& param) { return param.param.name(); });

} // namespace
