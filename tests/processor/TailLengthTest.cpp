// The tail the processor reports covers the echoes of the current settings,
// and the host hears of it when it changes.

#include "ProcessorRig.h"

#include <cmath>

namespace
{

using namespace tnmx_test;

/** Counts the processor's calls to the host about changed processing properties. */
struct HostDisplay : juce::AudioProcessorListener
{
    explicit HostDisplay (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostDisplay() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyOrTail += details.latencyChanged ? 1 : 0;
        other += details.latencyChanged ? 0 : 1;
    }

    juce::AudioProcessor& processor;
    int latencyOrTail = 0, other = 0;
};

/** Seconds after an impulse on row `impulseRow` of the rig's bus until the
    output last exceeds -60 dB of it. */
double measuredTail (ProcessorRig& rig, double seconds, int impulseRow = 0)
{
    const int length = (int) std::ceil (seconds * rig.sampleRate);
    auto input = silence (rig.bus.numChannels, length);
    input[(std::size_t) impulseRow][0] = 1.0f;
    const auto output = rig.run (input);
    int last = 0;
    for (const auto& channel : output)
        for (int i = 0; i < length; ++i)
            if (std::abs (channel[(std::size_t) i]) > 1.0e-3f)
                last = std::max (last, i);
    return last / rig.sampleRate;
}

/** A first echo at `gainDb` after T, each repeat `feedback` of the one before:
    the time of the last repeat above -60 dB, and one delay on. */
double closedForm (double delaySeconds, double feedback, double gainDb = 0.0)
{
    return delaySeconds * (1.0 + std::log (1.0e-3 / std::pow (10.0, gainDb / 20.0)) / std::log (feedback));
}

TEST (TailLength, FollowsTheSettings)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        double expected;      ///< the exact time; 0 when only measured, or when nothing rings
        double measuredShare; ///< when above 0: render the echoes; they last at least this share of the report
        juce::AudioChannelSet bus = juce::AudioChannelSet::stereo();
        int impulseRow = 0;   ///< the row of the bus the rendered impulse comes in on
    };
    // Only the LFE (row 3 of 5.1 and 7.1.4, as engine channel 3) echoes, 250 ms
    // at 70 %, wet only: it rings with lfeBypass off, in every mode, and passes
    // untouched with it on.
    const auto lfeOnly = [] (float mode, float lfeBypass)
    {
        std::vector<std::pair<const char*, float>> settings { { "mode", mode }, { "lfeBypass", lfeBypass }, { "dryWet", 100.0f },
                                                              { "airAmount", 0.0f }, { "tap1On", 0.0f }, { "tap2On", 0.0f },
                                                              { "tap3On", 0.0f }, { "tap4On", 0.0f } };
        for (int c = 0; c < tnmx::kNumChannels; ++c)
            settings.emplace_back (tnmx::channelParamId (c, tnmx::chGain), c == 3 ? 0.0f : -100.0f);
        settings.emplace_back (tnmx::channelParamId (3, tnmx::chTime), 250.0f);
        settings.emplace_back (tnmx::channelParamId (3, tnmx::chFeedback), 70.0f);
        return settings;
    };
    const auto s51 = juce::AudioChannelSet::create5point1(), s714 = juce::AudioChannelSet::create7point1point4();
    const Case cases[] {
        // Channel 2 (400 ms, 35 %, -3 dB) rings longest of the stereo defaults;
        // the dry/wet mix and the air make the heard echoes die sooner.
        { "defaults", {}, closedForm (0.4, 0.35, -3.0), 0.6 },
        { "one channel at 20 ms and 95 %", { { "ch1Time", 20.0f }, { "ch1Feedback", 95.0f }, { "ch1Gain", 0.0f },
                                              { "ch2Gain", -100.0f }, { "dryWet", 100.0f }, { "airAmount", 0.0f } },
          closedForm (0.02, 0.95), 0.85 },
        { "5000 ms at 95 % (capped at five minutes)", { { "ch1Time", 5000.0f }, { "ch1Feedback", 95.0f } }, 300.0, 0.0 },
        { "tempo sync: 1/1 at 60 BPM and 50 %", { { "tempoSync", 1.0f }, { "bpm", 60.0f }, { "ch1Division", 0.0f },
                                                  { "ch2Division", 0.0f }, { "ch1Feedback", 50.0f } },
          closedForm (4.0, 0.5, -3.0), 0.0 },
        { "TAPS at 95 %", { { "mode", 1.0f }, { "tap1Time", 50.0f }, { "tap1Feedback", 95.0f }, { "tap1Gain", 0.0f },
                            { "tap1Distance", 0.0f }, { "tap2On", 0.0f }, { "tap3On", 0.0f }, { "tap4On", 0.0f },
                            { "dryWet", 100.0f }, { "airAmount", 0.0f } },
          closedForm (0.05, 0.95), 0.85 },
        // The cloud's passes are mostly shorter than its longest delay (26 to
        // 54 ms here), so it dies sooner than the estimate from that delay, but
        // in proportion.
        { "PARTICLES at 95 %", { { "mode", 2.0f }, { "particleFeedback", 95.0f }, { "particleTime", 40.0f },
                                 { "dryWet", 100.0f }, { "airAmount", 0.0f } },
          0.0, 0.25 },
        { "TAPS, no tap on", { { "mode", 1.0f }, { "tap1On", 0.0f }, { "tap2On", 0.0f }, { "tap3On", 0.0f }, { "tap4On", 0.0f } },
          0.0, 0.0 },
        { "7.1.4 CHANNELS, the LFE echoing", lfeOnly (0.0f, 0.0f), closedForm (0.25, 0.7), 0.85, s714, 3 },
        { "7.1.4 CHANNELS, the LFE bypassed", lfeOnly (0.0f, 1.0f), 0.0, 0.0, s714, 3 },
        { "5.1 TAPS, the LFE echoing", lfeOnly (1.0f, 0.0f), closedForm (0.25, 0.7), 0.85, s51, 3 },
        { "5.1 TAPS, the LFE bypassed", lfeOnly (1.0f, 1.0f), 0.0, 0.0, s51, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorRig rig;
        rig.prepare (c.bus, 8000.0, 512);
        for (const auto& [id, value] : c.settings)
            rig.set (id, value);
        rig.processor.timerCallback();
        const double reported = rig.processor.getTailLengthSeconds();
        const bool silent = c.expected == 0.0 && c.measuredShare == 0.0;

        // The report is the exact time rounded up by less than one step of 2^(1/6).
        if (c.expected > 0.0 && c.expected < 300.0)
        {
            EXPECT_GE (reported, c.expected);
            EXPECT_LT (reported, c.expected * 1.1225);
        }
        else if (c.expected >= 300.0)
        {
            EXPECT_EQ (reported, 300.0);
        }
        else if (silent)
        {
            EXPECT_LE (reported, 0.25);   // nothing rings: the shortest report
        }

        // What is heard: within the report, and for most of it; where nothing
        // rings, nothing is heard after the impulse.
        if (c.measuredShare > 0.0 || silent)
        {
            const double measured = measuredTail (rig, reported + 1.0, c.impulseRow);
            EXPECT_LE (measured, silent ? 0.0 : reported) << measured << " s measured";
            EXPECT_GE (measured, reported * c.measuredShare) << measured << " s measured";
        }
    }
}

// The LFE's own echo counts where it sounds (lfeBypass off, in every mode) and
// only there, wherever the bus carries the LFE.
TEST (TailLength, TheLfeCountsWhereverTheBusCarriesIt)
{
    using S = juce::AudioChannelSet;
    const std::pair<const char*, S> buses[] {
        { "2.1", S::channelSetWithChannels ({ S::left, S::right, S::LFE }) },
        { "4.1", S::channelSetWithChannels ({ S::left, S::right, S::LFE, S::leftSurround, S::rightSurround }) },
        { "5.1", S::create5point1() },
        { "two LFEs", S::channelSetWithChannels ({ S::left, S::right, S::centre, S::LFE, S::leftSurround, S::rightSurround, S::LFE2 }) },
    };
    for (const auto& [name, set] : buses)
    {
        const auto bus = TavrinMorvexProcessor::busChannelsForChannelSet (set);
        int lfe = -1;   // the last LFE of the bus
        for (int c = 0; c < bus.numChannels; ++c)
            if (! bus.info[(std::size_t) c].directional)
                lfe = c;
        ASSERT_GE (lfe, 0) << name;

        for (const int mode : { 0, 1 })
            for (const bool bypassLfe : { true, false })
            {
                SCOPED_TRACE (juce::String (name) + ", mode " + juce::String (mode) + (bypassLfe ? ", lfeBypass on" : ", lfeBypass off"));
                ProcessorRig rig;
                rig.setQuietDefaults();
                for (const auto* tap : { "tap1On", "tap2On", "tap3On", "tap4On" })
                    rig.set (tap, 0.0f);
                rig.set ("mode", (float) mode);
                rig.set ("lfeBypass", bypassLfe ? 1.0f : 0.0f);
                rig.set (tnmx::channelParamId (lfe, tnmx::chTime), 2000.0f);
                rig.set (tnmx::channelParamId (lfe, tnmx::chGain), 0.0f);
                rig.set (tnmx::channelParamId (lfe, tnmx::chFeedback), 90.0f);
                rig.prepare (set, 48000.0, 512);
                rig.processor.timerCallback();

                const double reported = rig.processor.getTailLengthSeconds();
                if (bypassLfe)
                    EXPECT_LE (reported, 0.25);   // nothing else rings
                else
                    EXPECT_GE (reported, closedForm (2.0, 0.9));
            }
    }
}

TEST (TailLength, TheHostIsToldWhenItChangesFromTheMessageThreadOnly)
{
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::stereo(), 48000.0, 512);
    rig.processor.timerCallback();
    const double before = rig.processor.getTailLengthSeconds();

    HostDisplay host (rig.processor);
    rig.set ("ch1Feedback", 90.0f);
    rig.set ("ch1Time", 1000.0f);
    rig.run (silence (2, 4096));   // the audio thread never calls the host about it
    EXPECT_EQ (host.latencyOrTail, 0);
    EXPECT_EQ (rig.processor.getTailLengthSeconds(), before);

    rig.processor.timerCallback();
    EXPECT_EQ (host.latencyOrTail, 1);
    EXPECT_GE (rig.processor.getTailLengthSeconds(), closedForm (1.0, 0.9, -3.0));

    // Unchanged settings, or a change within the same step, tell nothing.
    rig.processor.timerCallback();
    rig.set ("ch1Time", 1001.0f);
    rig.processor.timerCallback();
    EXPECT_EQ (host.latencyOrTail, 1);
    EXPECT_EQ (host.other, 0);
}

} // namespace
