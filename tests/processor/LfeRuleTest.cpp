// The LFE rule on every bus with an LFE that the main plug-in takes, wherever
// the bus carries it: "lfeBypass" on, the LFE passes untouched in every mode;
// off, it echoes with its own channel's settings, in every mode. No tap or
// particle ever reaches it, and its input feeds no other loudspeaker.

#include "ProcessorRig.h"

#include <cmath>

namespace
{

using namespace tnmx_test;
using S = juce::AudioChannelSet;

/** A bus by name; the set is made when the test runs (a set held in the
    parameter table would outlive the framework's leak check). */
struct LfeBus
{
    const char* name;
    juce::AudioChannelSet (*make)();
};

void PrintTo (const LfeBus& b, std::ostream* os) { *os << b.name; }

class LfeRule : public ::testing::TestWithParam<LfeBus>
{
};

TEST_P (LfeRule, BypassedItPassesAndOtherwiseEchoesOnItsOwnChannelInEveryMode)
{
    const auto layout = GetParam().make();
    const auto bus = TavrinMorvexProcessor::busChannelsForChannelSet (layout);
    std::vector<int> lfes;
    for (int c = 0; c < bus.numChannels; ++c)
        if (! bus.info[(std::size_t) c].directional)
            lfes.push_back (c);
    ASSERT_FALSE (lfes.empty());

    // A 50 Hz tone on each LFE (the second a little quieter), nothing elsewhere.
    const int length = 9600, echoAt = 480;   // 10 ms
    auto input = silence (bus.numChannels, length);
    for (std::size_t k = 0; k < lfes.size(); ++k)
        for (int i = 0; i < length; ++i)
            input[(std::size_t) lfes[k]][(std::size_t) i] = (0.5f - 0.1f * (float) k) * (float) std::sin (2.0 * 3.14159265358979 * 50.0 * i / 48000.0);

    for (const int mode : { 0, 1, 2 })
        for (const bool bypassLfe : { true, false })
        {
            SCOPED_TRACE (juce::String ("mode ") + juce::String (mode) + (bypassLfe ? ", lfeBypass on" : ", lfeBypass off"));
            ProcessorRig rig;
            rig.setQuietDefaults();
            rig.set ("mode", (float) mode);
            rig.set ("lfeBypass", bypassLfe ? 1.0f : 0.0f);
            // Every channel voice would echo at 10 ms and full level, so an LFE
            // that echoes when bypassed, or stays silent when not, shows.
            for (int c = 0; c < tnmx::kNumChannels; ++c)
            {
                rig.set (tnmx::channelParamId (c, tnmx::chTime), 10.0f);
                rig.set (tnmx::channelParamId (c, tnmx::chGain), 0.0f);
            }
            rig.set ("tap1On", 1.0f);
            rig.set ("tap1Gain", 0.0f);
            rig.prepare (layout);
            const auto out = rig.run (input);

            for (int c = 0; c < bus.numChannels; ++c)
            {
                SCOPED_TRACE (bus.label[(std::size_t) c]);
                const auto& x = input[(std::size_t) c];
                const auto& y = out[(std::size_t) c];
                if (std::find (lfes.begin(), lfes.end(), c) == lfes.end())
                {
                    EXPECT_EQ (peakOf (y).second, 0.0f);   // the LFE feeds nothing else
                    continue;
                }
                float worst = 0.0f;
                for (int i = 0; i < length; ++i)
                {
                    const float expected = bypassLfe ? x[(std::size_t) i] : (i >= echoAt ? x[(std::size_t) (i - echoAt)] : 0.0f);
                    worst = std::max (worst, std::abs (y[(std::size_t) i] - expected));
                }
                EXPECT_LT (worst, bypassLfe ? 1.0e-7f : 1.0e-4f);
            }
        }
}

INSTANTIATE_TEST_SUITE_P (
    EveryBusWithAnLfe, LfeRule,
    ::testing::Values (LfeBus { "2_1", [] { return S::channelSetWithChannels ({ S::left, S::right, S::LFE }); } },
                       LfeBus { "3_1", [] { return S::channelSetWithChannels ({ S::left, S::right, S::centre, S::LFE }); } },
                       LfeBus { "4_1", [] { return S::channelSetWithChannels ({ S::left, S::right, S::LFE, S::leftSurround, S::rightSurround }); } },
                       LfeBus { "5_1", &S::create5point1 },
                       LfeBus { "6_discrete", [] { return S::discreteChannels (6); } },
                       LfeBus { "6_1", &S::create6point1 },
                       LfeBus { "6_1_music", &S::create6point1Music },
                       LfeBus { "7_1", &S::create7point1 },
                       LfeBus { "7_1_SDDS", &S::create7point1SDDS },
                       LfeBus { "5_1_2", &S::create5point1point2 },
                       LfeBus { "5_1_4", &S::create5point1point4 },
                       LfeBus { "7_1_2", &S::create7point1point2 },
                       LfeBus { "7_1_4", &S::create7point1point4 },
                       LfeBus { "two_LFEs", [] { return S::channelSetWithChannels ({ S::left, S::right, S::centre, S::LFE, S::leftSurround,
                                                                                      S::rightSurround, S::LFE2 }); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
