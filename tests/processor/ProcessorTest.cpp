// The processor as a host drives it: identity, bus layouts, the snapshot from
// the parameter tree, the pass-through stages and the published display state.

#include "editor/PluginEditor.h"
#include "support/HostAutomation.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

using S = juce::AudioChannelSet;
using tnmx::Layout;

// Pins the answers a host reads before any audio runs. There are ten programs, one fewer than the
// entries of the preset parameter, and the host is given no bypass parameter even though the tree
// holds one with the id "bypass". A new processor has one stereo bus each way and reports no
// latency.
TEST (Processor, AnswersTheHostsFixedQuestions)
{
    TavrinMorvexProcessor p;
    EXPECT_EQ (p.getName(), "Tavrin Morvex");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.silenceInProducesSilenceOut());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 10);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getLatencySamples(), 0);

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), S::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), S::stereo());
}

TEST (Processor, AcceptsOneToTwelveChannelsOnEachBusInAnyCombination)
{
    TavrinMorvexProcessor p;
    // Runs one past both limits, so 0 and 13 channels must be refused on either side while all 144
    // pairs from 1 to 12 are accepted, matching or not.
    for (int in = 0; in <= 13; ++in)
        for (int out = 0; out <= 13; ++out)
        {
            SCOPED_TRACE (std::to_string (in) + " in, " + std::to_string (out) + " out");
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (S::discreteChannels (in));
            layout.outputBuses.add (S::discreteChannels (out));
            EXPECT_EQ (p.checkBusesLayoutSupported (layout), in >= 1 && in <= 12 && out >= 1 && out <= 12);
        }

    // A layout without any bus must be refused rather than have its first bus read.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (p.checkBusesLayoutSupported (noBuses));

    // Here the layouts are really set on the processor, not just queried: narrow inputs into a
    // 7.1.4 output are allowed, and 13 channels still fail.
    EXPECT_TRUE (tnmx::test::setBuses (p, S::stereo(), S::create7point1point4()));
    EXPECT_TRUE (tnmx::test::setBuses (p, S::mono(), S::create7point1point4()));
    EXPECT_FALSE (tnmx::test::setBuses (p, S::stereo(), S::discreteChannels (13)));
}

TEST (Processor, AFixedLayoutBuildTakesItsOwnLayoutOnly)
{
    // Ardour offers a 12-channel plug-in an arrangement of its own making;
    // taking it would put the track's 7.1.4 on other loudspeakers.
    const auto ardours12 = S::channelSetWithChannels ({ S::left, S::right, S::centre, S::LFE, S::leftSurround, S::rightSurround,
                                                        S::leftCentre, S::rightCentre, S::centreSurround,
                                                        S::leftSurroundSide, S::rightSurroundSide, S::topMiddle });
    // This constructor takes the name to report and the one channel set to accept; both buses
    // start with that set instead of stereo.
    TavrinMorvexProcessor p ("Tavrin Morvex 7.1.4", S::create7point1point4());
    EXPECT_EQ (p.getName(), "Tavrin Morvex 7.1.4");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), S::create7point1point4());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), S::create7point1point4());

    // Two of the candidates also have 12 channels, so a check by channel count alone would let
    // them through. Each is tried on both buses and on either one, since a single wrong side is
    // enough to refuse.
    for (const auto& other : { S::stereo(), S::mono(), S::create7point1point2(), S::discreteChannels (12), ardours12 })
    {
        SCOPED_TRACE (other.getDescription().toStdString());
        EXPECT_FALSE (tnmx::test::setBuses (p, other, other));
        EXPECT_FALSE (tnmx::test::setBuses (p, S::create7point1point4(), other));
        EXPECT_FALSE (tnmx::test::setBuses (p, other, S::create7point1point4()));
    }
    EXPECT_TRUE (tnmx::test::setBuses (p, S::create7point1point4(), S::create7point1point4()));
}

TEST (Processor, LayoutForChannelSet)
{
    struct Case
    {
        S set;
        Layout layout;
    };
    // Standard sets map to their own layout, and other named sets such as LCR, quadraphonic, 5.0
    // or 6.1 fall back to Stereo. A discrete set goes by its channel count, so six discrete
    // channels count as 5.1.
    const Case standard[] {
        { S::mono(), Layout::Mono },
        { S::stereo(), Layout::Stereo },
        { S::create5point1(), Layout::Surround51 },
        { S::create7point1(), Layout::Surround71 },
        { S::create7point1point2(), Layout::Surround712 },
        { S::create7point1point4(), Layout::Surround714 },
        { S::createLCR(), Layout::Stereo },
        { S::quadraphonic(), Layout::Stereo },
        { S::create6point1(), Layout::Stereo },
        { S::create5point0(), Layout::Stereo },
        { S::discreteChannels (6), Layout::Surround51 },
        { S::disabled(), Layout::Stereo },
    };
    for (const auto& c : standard)
    {
        SCOPED_TRACE (c.set.getDescription().toStdString());
        EXPECT_EQ (TavrinMorvexProcessor::layoutForChannelSet (c.set), c.layout);
    }

    // The count rule for discrete sets: 1, 6, 8, 10 and 12 channels have a layout, and every other
    // count from 0 to 16 gives Stereo.
    for (int n = 0; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        const auto expected = n == 1 ? Layout::Mono : n == 6 ? Layout::Surround51 : n == 8 ? Layout::Surround71
                            : n == 10 ? Layout::Surround712 : n == 12 ? Layout::Surround714 : Layout::Stereo;
        EXPECT_EQ (TavrinMorvexProcessor::layoutForChannelSet (S::discreteChannels (n)), expected);
    }
}

// Each bus channel is known by its channel type: the six standard sets keep the
// table's rows in table order wherever the bus carries them (7.1.4 arrives with
// its top speakers before the rear pair); other sets keep the bus order with
// each speaker's own geometry; discrete channels fall back to the count rule.
TEST (Processor, BusChannelsAreKnownByTheirChannelType)
{
    // labels and busIndex are listed by row: row i is the speaker labels[i], carried by bus
    // channel busIndex[i]. lfeAt3 tells whether row 3 is the non-directional channel.
    struct Case
    {
        juce::AudioChannelSet set;
        std::vector<std::string> labels;
        std::vector<int> busIndex;
        bool lfeAt3;
    };
    // In 7.1.4 the rear pair Lrs and Rrs are rows 6 and 7 but travel on bus channels 10 and 11,
    // while the four top speakers, rows 8 to 11, travel on 6 to 9. Four discrete channels match no
    // layout with that count, so they take the stereo labels for the first two and empty ones
    // after that.
    const Case cases[] {
        { S::mono(), { "M" }, { 0 }, false },
        { S::stereo(), { "L", "R" }, { 0, 1 }, false },
        { S::create5point1(), { "L", "R", "C", "LFE", "Ls", "Rs" }, { 0, 1, 2, 3, 4, 5 }, true },
        { S::create7point1(), { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs" }, { 0, 1, 2, 3, 4, 5, 6, 7 }, true },
        { S::create7point1point2(), { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lts", "Rts" },
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true },
        { S::create7point1point4(), { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" },
          { 0, 1, 2, 3, 4, 5, 10, 11, 6, 7, 8, 9 }, true },
        { S::quadraphonic(), { "L", "R", "Ls", "Rs" }, { 0, 1, 2, 3 }, false },
        { S::create6point0(), { "L", "R", "C", "Ls", "Rs", "Cs" }, { 0, 1, 2, 3, 4, 5 }, false },
        { S::create5point1point4(), { "L", "R", "C", "LFE", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" },
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true },
        { S::discreteChannels (6), { "L", "R", "C", "LFE", "Ls", "Rs" }, { 0, 1, 2, 3, 4, 5 }, true },
        { S::discreteChannels (4), { "L", "R", "", "" }, { 0, 1, 2, 3 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription().toStdString());
        const auto bus = TavrinMorvexProcessor::busChannelsForChannelSet (c.set);
        // Asserted first, because the loop below indexes the expected lists by the bus's own
        // channel count.
        ASSERT_EQ (bus.numChannels, (int) c.labels.size());
        for (int i = 0; i < bus.numChannels; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (bus.label[(size_t) i], c.labels[(size_t) i]);
            // The index passed here is the row, not the bus channel: for 7.1.4, 6 must give "Lrs".
            EXPECT_STREQ (TavrinMorvexProcessor::busChannelName (c.set, i), c.labels[(size_t) i].c_str());
            EXPECT_EQ (bus.busIndex[(size_t) i], c.busIndex[(size_t) i]);
        }
        // The count is tested first so that row 3 is only looked at when the set has one.
        EXPECT_EQ (bus.numChannels > 3 && ! bus.info[3].directional, c.lfeAt3);
    }

    // Geometry comes from the speaker, not the position: 6.0's Ls is 5.1's Ls,
    // its centre surround is straight behind.
    const auto sixZero = TavrinMorvexProcessor::busChannelsForChannelSet (S::create6point0());
    EXPECT_EQ (sixZero.info[3].azimuthDeg, -110.0f);
    EXPECT_EQ (sixZero.info[5].azimuthDeg, 180.0f);
    EXPECT_EQ (sixZero.info[5].group, tnmx::Rear);
    // 10 is again a row: Ltr, behind on the left and raised by 45 degrees. Bus channel 10 would be
    // Lrs.
    const auto ltr = TavrinMorvexProcessor::describeBusChannel (S::create7point1point4(), 10);
    EXPECT_EQ (ltr.azimuthDeg, -135.0f);
    EXPECT_EQ (ltr.elevationDeg, 45.0f);
    // Stereo has rows 0 and 1 only; a row past the end gives an empty name, not a null pointer.
    EXPECT_STREQ (TavrinMorvexProcessor::busChannelName (S::stereo(), 2), "");
}

// The snapshot counts from 0 where ids count from 1, and it changes some units: ch2Feedback at 35
// % is channels[1].feedback of 0.35, and Air Simulation at 40 % becomes 0.4, but Dry / Wet stays
// in percent.
TEST (Processor, ReadParametersTakesTheTreeValuesThroughTheSnapshot)
{
    TavrinMorvexProcessor p;
    auto s = p.readParameters();
    EXPECT_EQ (s.channels[0].time, 375.0);
    EXPECT_EQ (s.channels[3].time, 0.0);
    EXPECT_EQ (s.channels[3].gain, -100.0);
    EXPECT_NEAR (s.channels[1].feedback, 0.35, 1e-6);
    EXPECT_TRUE (s.taps[3].on);
    EXPECT_FALSE (s.taps[4].on);
    EXPECT_EQ (s.taps[2].azimuth, -135.0);
    EXPECT_NEAR (s.airAmount, 0.4, 1e-6);
    EXPECT_EQ (s.particles.count, 32);
    EXPECT_TRUE (s.lfeBypass);

    // 15 is the last routing entry, CH12; the snapshot keeps choices as plain indices.
    tnmx::test::setPlain (p, "tap3Routing", 15.0f);
    tnmx::test::setPlain (p, "particleDistribution", 1.0f);
    tnmx::test::setPlain (p, "dryWet", 35.0f);
    tnmx::test::setPlain (p, "mode", 2.0f);
    tnmx::test::setPlain (p, "ch12Active", 0.0f);
    tnmx::test::setPlain (p, "tap16Distance", 100.0f);
    // The snapshot is a value of its own, so the edits above are seen only after reading again.
    s = p.readParameters();
    EXPECT_EQ (s.taps[2].routing, 15);
    EXPECT_EQ (s.particles.distribution, 1);
    EXPECT_NEAR (s.dryWet, 35.0, 1e-4);
    EXPECT_EQ (s.mode, 2);
    EXPECT_FALSE (s.channels[11].active);
    // A distance of 100 % reads as 1.0, scaled like the feedback.
    EXPECT_NEAR (s.taps[15].distance, 1.0, 1e-6);

    EXPECT_FLOAT_EQ (p.rawValue ("ch2Time"), 400.0f);
    // An unknown id reads as 0 instead of failing, so a misspelt id in a caller goes unnoticed.
    EXPECT_FLOAT_EQ (p.rawValue ("noSuchParameter"), 0.0f);
}

TEST (Processor, SetParameterValueClampsAndIgnoresUnknownIds)
{
    TavrinMorvexProcessor p;
    // Values beyond the range stop at its end: 5000 ms here and index 10, "Custom", for the preset
    // below.
    p.setParameterValue ("ch1Time", 9000.0f);
    EXPECT_FLOAT_EQ (p.rawValue ("ch1Time"), 5000.0f);
    p.setParameterValue ("preset", 100.0f);
    EXPECT_FLOAT_EQ (p.rawValue ("preset"), 10.0f);
    // A NaN must not reach the parameter; Dry / Wet still reads 100, its default.
    p.setParameterValue ("dryWet", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.rawValue ("dryWet"), 100.0f);
    p.setParameterValue ("noSuchParameter", 1.0f); // must not crash
}

//==============================================================================
class ProcessorAudio : public ::testing::Test
{
protected:
    // Makes a test signal in which each channel differs: it climbs by 0.001 per sample, is
    // inverted on odd channels and is offset by 0.01 per channel, so swapped or mixed channels
    // cannot go unnoticed. Channel 0 reaches 0.064 at the 64th sample.
    static juce::AudioBuffer<float> ramp (int channels, int samples)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, 0.001f * (float) (i + 1) * (c % 2 == 0 ? 1.0f : -1.0f) + 0.01f * (float) c);
        return b;
    }

    // Compares exactly, without a tolerance, since audio that is passed through must be bit for
    // bit the same. Only the first `channels` channels are looked at.
    static void expectEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    // Left unprepared, so that each test decides on rate, block size and buses, and can also leave
    // the preparation out.
    TavrinMorvexProcessor p;
    juce::MidiBuffer midi;
};

TEST_F (ProcessorAudio, BeforePrepareAudioPassesUnchangedAndTheStateIsStillPublished)
{
    auto buffer = ramp (2, 256);
    const auto original = buffer;
    // Nothing has called prepareToPlay yet, so the engine has no part in the sound.
    p.processBlock (buffer, midi);
    expectEqual (buffer, original, 2);

    const auto& d = p.getDisplayState();
    // The ramp is not silent, so -200 dB shows that the block's level was not measured.
    EXPECT_EQ (d.inputPeakDb[0].load(), -200.0f);
    EXPECT_EQ (d.sampleRate.load(), 48000.0f);
    EXPECT_EQ (d.dryWet.load(), 100.0f); // published from the engine, no longer the pre-audio 35
}

TEST_F (ProcessorAudio, ZeroSampleBlockChangesAndPublishesNothing)
{
    tnmx::test::prepare (p, 44100.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    // The display state starts at 35 while the parameter's default is 100, so 35 still being there
    // proves that an empty block published nothing.
    EXPECT_EQ (p.getDisplayState().dryWet.load(), 35.0f);
    EXPECT_EQ (p.getDisplayState().inputPeakDb[0].load(), -200.0f);
}

TEST_F (ProcessorAudio, MonoInputOnA714OutputClearsChannelsTwoToTwelve)
{
    ASSERT_TRUE (tnmx::test::setBuses (p, S::mono(), S::create7point1point4()));
    p.setParameterValue ("dryWet", 0.0f); // dry only: channel 1 comes back as it went in
    // Comes after setBuses because the layout the engine uses is taken over in prepareToPlay.
    tnmx::test::prepare (p, 48000.0, 128);
    // The layout follows the output: a mono input alone would have given Mono.
    EXPECT_EQ (p.getEngine().getLayout(), Layout::Surround714);

    auto buffer = ramp (12, 128); // hosts hand over stale data in the extra channels
    const auto original = buffer;
    p.processBlock (buffer, midi);

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
    // The ramp filled these channels beforehand, so exact zeros mean they were cleared, not merely
    // left without a signal.
    for (int c = 1; c < 12; ++c)
        EXPECT_EQ (buffer.getMagnitude (c, 0, 128), 0.0f) << "channel " << c;
}

TEST_F (ProcessorAudio, InitialDisplayStateIsWhatTheEditorShowsBeforeAudio)
{
    const auto& d = p.getDisplayState();
    for (int c = 0; c < 12; ++c)
    {
        EXPECT_EQ (d.inputPeakDb[(size_t) c].load(), -200.0f);
        EXPECT_EQ (d.outputPeakDb[(size_t) c].load(), -200.0f);
        EXPECT_EQ (d.wetPeakDb[(size_t) c].load(), -200.0f);
        EXPECT_EQ (d.wetShare[(size_t) c].load(), 0.0f);
    }
    // 35 is a display value set at construction, not the parameter's default of 100; it holds
    // until the first block is published.
    EXPECT_EQ (d.dryWet.load(), 35.0f);
    EXPECT_EQ (d.activeTaps.load(), 0);
    // These two show 0 active taps, though four are on by default, and the particle count's real
    // default of 32.
    EXPECT_EQ (d.particleCount.load(), 32);
    EXPECT_EQ (d.mode.load(), 0);
    EXPECT_EQ (d.sampleRate.load(), 48000.0f);
    EXPECT_FALSE (d.kill.load() || d.bypass.load() || d.dopplerFree.load() || d.wallSnap.load());
    EXPECT_EQ (d.roomSize.load(), 12.0f);
    EXPECT_EQ (d.motionTime.load(), 0.0f);
    for (const auto& t : d.tapDelayMs)
        EXPECT_EQ (t.load(), 0.0f);
}

TEST_F (ProcessorAudio, PrepareTwiceTakesTheLatestRateAndLayout)
{
    tnmx::test::prepare (p, 44100.0, 256);
    EXPECT_EQ (p.getDisplayState().sampleRate.load(), 44100.0f);

    // Changes the buses between two preparations, as a host does when a track is reconfigured.
    ASSERT_TRUE (tnmx::test::setBuses (p, S::create5point1(), S::create5point1()));
    tnmx::test::prepare (p, 96000.0, 256);
    EXPECT_EQ (p.getEngine().getSampleRate(), 96000.0);
    EXPECT_EQ (p.getEngine().getLayout(), Layout::Surround51);
    EXPECT_EQ (p.getDisplayState().sampleRate.load(), 96000.0f);

    // A rate of 0 falls back to 48000 Hz, so nothing later has to divide by zero.
    tnmx::test::prepare (p, 0.0, 256);
    EXPECT_EQ (p.getEngine().getSampleRate(), 48000.0);
}

TEST_F (ProcessorAudio, APublishedBlockCarriesTheSwitchesAndCounts)
{
    tnmx::test::setPlain (p, "wallSnap", 1.0f);
    tnmx::test::setPlain (p, "roomSize", 20.0f);
    tnmx::test::setPlain (p, "tap7On", 1.0f);
    tnmx::test::setPlain (p, "particleCount", 64.0f);
    tnmx::test::setPlain (p, "mode", 1.0f);
    // The parameters are set before preparing, so the first block already publishes them.
    tnmx::test::prepare (p, 48000.0, 64);

    auto buffer = ramp (2, 64);
    p.processBlock (buffer, midi);

    const auto& d = p.getDisplayState();
    EXPECT_TRUE (d.wallSnap.load());
    EXPECT_EQ (d.roomSize.load(), 20.0f);
    // Taps 1 to 4 are on by default, and tap 7 makes five.
    EXPECT_EQ (d.activeTaps.load(), 5);
    EXPECT_EQ (d.particleCount.load(), 64);
    EXPECT_EQ (d.mode.load(), 1);
    // Channel 0 of the ramp peaks at 64 x 0.001 = 0.064, about -23.9 dB.
    EXPECT_NEAR (d.inputPeakDb[0].load(), 20.0f * std::log10 (0.064f), 1e-3f);
}

// The processor reads the parameters only in a block after one of them
// changed: a change made between two blocks, on the host's audio thread or
// its message thread, reaches the engine in the next block, whatever kind
// of parameter it is.
TEST_F (ProcessorAudio, AParameterChangedBetweenTwoBlocksReachesTheEngineInTheNext)
{
    using P = tnmx::EngineParameters;
    struct Case
    {
        const char* id;
        float first, second;   // plain values
        // Picks out the field the parameter ends up in. Everything is returned as a double so that
        // choices, switches and continuous values go through the same comparison.
        double (*field) (const P&);
    };
    // The first value differs from the default and the second from the first, so each step is a
    // real change, also when the list is run again for the other thread.
    const Case cases[] {
        { "dryWet", 72.5f, 18.0f, [] (const P& e) { return e.dryWet; } },
        { "mode", 2.0f, 1.0f, [] (const P& e) { return (double) e.mode; } },
        { "dopplerFree", 1.0f, 0.0f, [] (const P& e) { return e.dopplerFree ? 1.0 : 0.0; } },
        { "tap5Azimuth", 95.0f, -40.0f, [] (const P& e) { return e.taps[4].azimuth; } },
        { "ch3Feedback", 61.0f, 12.0f, [] (const P& e) { return e.channels[2].feedback; } },
    };

    tnmx::test::prepare (p, 48000.0, 64);
    auto buffer = ramp (2, 64);
    for (const auto thread : { tnmx::test::HostThread::audio, tnmx::test::HostThread::message })
        for (const auto& c : cases)
            for (const float plain : { c.first, c.second })
            {
                SCOPED_TRACE (std::string (c.id) + (thread == tnmx::test::HostThread::audio ? " from the audio thread" : " from the message thread"));
                p.processBlock (buffer, midi);
                p.processBlock (buffer, midi);   // nothing changed since the last one
                // Read after a block without changes, so a difference further down can only come
                // from the change itself.
                const double before = c.field (p.getEngine().getParameters());

                auto* parameter = p.getValueTreeState().getParameter (c.id);
                tnmx::test::hostSends (*parameter, parameter->convertTo0to1 (plain), thread);
                p.processBlock (buffer, midi);
                EXPECT_NE (c.field (p.getEngine().getParameters()), before);
                // Matching a fresh snapshot shows that the engine got the right value in the right
                // unit, not merely a different one.
                EXPECT_EQ (c.field (p.getEngine().getParameters()), c.field (p.readParameters()));
            }
}

// A host's thread changes a parameter again and again, one change a block,
// while the blocks run: no block that starts after a change is complete
// misses it. Taking the flag down after the values were read loses about
// every other change here; raising it before the value is stored would lose
// one now and then.
TEST_F (ProcessorAudio, NoBlockMissesAChangeMadeWhileBlocksRun)
{
    tnmx::test::prepare (p, 48000.0, 16);
    auto buffer = ramp (2, 16);
    auto* parameter = p.getValueTreeState().getParameter ("dryWet");
    // 1000 changes of 0.1 end exactly at 100, the top of the range, so no value is clamped.
    // Because the values rise, a block that has already picked up a newer change can never look
    // like one that missed it.
    const auto plain = [] (int k) { return 0.1f * (float) k; };   // rising with k, on the parameter's steps
    constexpr int numChanges = 1000;
    std::atomic<int> completed { 0 }, blocksStarted { 0 };
    std::thread host ([&]
    {
        for (int k = 1; k <= numChanges; ++k)
        {
            // Noted before the change is made, so the wait below ends as soon as another block has
            // started and changes and blocks stay roughly in step.
            const int mark = blocksStarted.load();
            const float value = parameter->convertTo0to1 (plain (k));
            parameter->setValue (value);   // as the VST3 wrapper sets it
            parameter->sendValueChangedMessageToListeners (value);
            // Stored only after the value is set and the listeners have been told; from here on a
            // block that starts has to see change k.
            completed.store (k);
            // The last change does not wait: the loop on the other side stops once it has seen it,
            // so no further block might start and this thread would spin forever.
            while (k < numChanges && blocksStarted.load() == mark)
                std::this_thread::yield();
        }
    });

    int missed = 0;
    for (int done = 0; done < numChanges;)
    {
        blocksStarted.fetch_add (1);
        // Read before the block runs, which makes it a lower bound: the host may finish further
        // changes during processBlock, but change `done` was complete beforehand.
        done = completed.load();
        p.processBlock (buffer, midi);
        // Blocks before the first completed change have nothing to miss. The margin of 0.001
        // absorbs rounding and is far below the step of 0.1, so being even one change behind is
        // counted.
        if (done > 0 && p.getEngine().getParameters().dryWet < plain (done) - 0.001)
            ++missed;
    }
    // Joined before the check, since the thread uses locals of this test.
    host.join();
    EXPECT_EQ (missed, 0);
}

} // namespace

namespace
{

TEST (Processor, CreatesItsEditorWithThePaperStripBelowThePage)
{
    TavrinMorvexProcessor p;
    // Declared after the processor so that it is destroyed first even if an assertion below ends
    // the test early; an editor refers to its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<TavrinMorvexEditor*> (editor.get()), nullptr);
    EXPECT_GT (editor->getWidth(), 0);

    // Draws the editor into an image, so no window has to be opened.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // Samples the middle of the strip, five pixels above the bottom edge, and expects the exact
    // opaque colour.
    EXPECT_EQ (image.getPixelAt (editor->getWidth() / 2, editor->getHeight() - 5).getARGB(), 0xFFE6E4DFu);

    // The processor must be told before the editor is deleted, because it keeps a pointer to its
    // active editor, and JUCE asserts in the editor's destructor if that pointer is still set.
    p.editorBeingDeleted (editor.get());
    editor.reset();
}

} // namespace
