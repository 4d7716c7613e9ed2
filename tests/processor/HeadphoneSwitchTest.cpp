// The headphone preview's switch on the real processor: saved with the state
// (off when a state has none), click-free both ways at host blocks of 1 and
// 512 samples while the echoes ring, the loudspeaker feeds bit for bit once
// switched off, and the ears on the first two channels of a 7.1.4 bus
// whatever order the bus carries its loudspeakers in.

#include "ProcessorRig.h"
#include "support/HostSession.h"
#include "support/Transitions.h"

#include <cstring>

namespace
{

using namespace tnmx_test;
using namespace tnmx::test;

const juce::File kOldSession = juce::File (MORVEX_FIXTURE_DIR).getChildFile ("session-format2.state");

TEST (HeadphoneSwitch, SavedWithTheStateAndOffWhereAStateHasNone)
{
    struct Case
    {
        const char* name;
        bool saved;        // the switch of the processor that saves
        bool before;       // the switch of the one that restores, before
    };
    for (const auto& c : { Case { "on", true, false }, Case { "off", false, true } })
    {
        SCOPED_TRACE (c.name);
        TavrinMorvexProcessor source, copy;
        source.setHeadphonePreview (c.saved);
        copy.setHeadphonePreview (c.before);
        const auto block = saveState (source);
        ASSERT_TRUE (restore (copy, block));
        EXPECT_EQ (copy.isHeadphonePreviewOn(), c.saved);
        EXPECT_EQ (saveState (copy), block);

        // Before the detail flag, which stays second to last.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        const int n = xml->getNumAttributes();
        EXPECT_EQ (xml->getAttributeName (n - 3), "headphonePreview");
        EXPECT_EQ (xml->getAttributeValue (n - 3), c.saved ? "1" : "0");
    }

    // A session saved before the switch existed.
    juce::MemoryBlock old;
    ASSERT_TRUE (kOldSession.loadFileAsData (old));
    TavrinMorvexProcessor processor;
    processor.setHeadphonePreview (true);
    ASSERT_TRUE (restore (processor, old));
    EXPECT_FALSE (processor.isHeadphonePreviewOn());
}

// The ringing echoes of every mode's set-up in stereo, the switch flipped at
// kSwitchAt (on from the start for the way off).
Signal renderSwitching (bool from, bool to, int block, int mode)
{
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::stereo(), 48000.0, block);
    for (const auto& [id, value] : ringingSetUp())
        rig.set (id, value);
    rig.set ("mode", (float) mode);
    rig.processor.setHeadphonePreview (from);
    const auto input = ringingInput (2, 48000.0);
    const int switchAt = (int) std::floor (kSwitchAt * 48000.0);
    const int length = (int) input[0].size();
    Signal head (2), tail (2);
    for (int c = 0; c < 2; ++c)
    {
        head[(size_t) c].assign (input[(size_t) c].begin(), input[(size_t) c].begin() + switchAt / block * block);
        tail[(size_t) c].assign (input[(size_t) c].begin() + switchAt / block * block, input[(size_t) c].end());
    }
    auto out = rig.run (head);
    rig.processor.setHeadphonePreview (to);
    const auto rest = rig.run (tail);
    for (int c = 0; c < 2; ++c)
        out[(size_t) c].insert (out[(size_t) c].end(), rest[(size_t) c].begin(), rest[(size_t) c].end());
    EXPECT_EQ ((int) out[0].size(), length);
    return out;
}

TEST (HeadphoneSwitch, SwitchesWithoutAClickAndOffIsTheLoudspeakerFeedsToTheBit)
{
    const int from = (int) std::lround (kRingingFrom * 48000.0);
    // The preview follows the engine, so one mode's echoes are enough.
    const int mode = 1;
    for (int block : { 1, 512 })
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            const auto feeds = renderSwitching (false, false, block, mode);
            const auto ears = renderSwitching (true, true, block, mode);
            const double ringing = std::max (largestStep (feeds, from, (int) feeds[0].size()),
                                             largestStep (ears, from, (int) ears[0].size()));
            ASSERT_GT (ringing, 0.0);

            const auto on = renderSwitching (false, true, block, mode);
            EXPECT_LE (largestStep (on, from, (int) on[0].size()), kStepBound * ringing);
            const auto off = renderSwitching (true, false, block, mode);
            EXPECT_LE (largestStep (off, from, (int) off[0].size()), kStepBound * ringing);

            // 10 ms after the switch: the ears alone, or the feeds to the bit.
            const int settled = blockStart (kSwitchAt, 48000.0, block) + 480;
            for (int c = 0; c < 2; ++c)
            {
                const auto count = feeds[(size_t) c].size() - (size_t) settled;
                EXPECT_EQ (0, std::memcmp (off[(size_t) c].data() + settled, feeds[(size_t) c].data() + settled,
                                           count * sizeof (float)));
                for (size_t i = (size_t) settled; i < ears[(size_t) c].size(); i += 97)
                    ASSERT_NEAR (on[(size_t) c][i], ears[(size_t) c][i], 1e-5) << i;
            }
        }
}

TEST (HeadphoneSwitch, EarsTakeTheFirstTwoChannelsOfA714Bus)
{
    // The host's 7.1.4 and one that carries its loudspeakers in another order.
    const auto standard = juce::AudioChannelSet::create7point1point4();
    juce::Array<juce::AudioChannelSet::ChannelType> shuffled;
    for (int i = 11; i >= 0; --i)
        shuffled.add (standard.getTypeOfChannel (i));
    for (const auto& set : { standard, juce::AudioChannelSet::channelSetWithChannels (shuffled) })
    {
        SCOPED_TRACE (set.getDescription().toStdString());
        ProcessorRig rig;
        rig.rowOrder = false;   // bus order: the ears are bus channels 0 and 1
        rig.prepare (set);
        rig.set ("dryWet", 0.0f);
        rig.processor.setHeadphonePreview (true);
        rig.prepare (set);   // the host prepares again: the switch holds, its fade done

        // Rss, engine row 5, at +100 degrees: the right ear, first and louder.
        auto input = silence (12, 2048);
        input[(size_t) rig.bus.busIndex[5]][200] = 1.0f;
        const auto out = rig.run (input);
        double left = 0.0, right = 0.0;
        for (int i = 0; i < 2048; ++i)
        {
            left += out[0][(size_t) i] * out[0][(size_t) i];
            right += out[1][(size_t) i] * out[1][(size_t) i];
        }
        EXPECT_GT (10.0 * std::log10 (right / left), 10.0);
        EXPECT_LT (peakOf (out[1]).first, peakOf (out[0]).first);
        for (int c = 2; c < 12; ++c)
            EXPECT_EQ (peakOf (out[(size_t) c]).second, 0.0f) << "bus channel " << c;
    }
}

} // namespace
