// Snapshots of every page in both sizes while audio runs on a 7.1.4 bus: the
// meters and the orbit view's dots are live, and two frames a third of a
// second apart show the orbit view moving. Written to ui-snapshots/ in the
// build folder as editor-live-<size>-<page>-<frame>.png.

#include "editor/PaintRig.h"

#include "engine/ParameterIds.h"

namespace tnmx_test
{
namespace
{

class LiveSnapshots : public PaintRig
{
protected:
    /** One editor frame of audio (1600 samples at 48 kHz): decaying noise
        bursts that move from channel to channel, then the view timer's tick. */
    void frame()
    {
        const int channels = rig.processor.getTotalNumOutputChannels();
        auto input = silence (channels, 1600);
        const int c = (frames / 3) % channels;
        for (int i = 0; i < 600; ++i)
            input[(size_t) c][(size_t) i] = 0.7f * (random.nextFloat() - 0.5f) * (1.0f - (float) i / 600.0f);
        rig.run (input);
        tick();
        ++frames;
    }

    juce::Random random { 11 };
    int frames = 0;
};

TEST_F (LiveSnapshots, EveryPageInBothSizesWithAudioRunning)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    rig.set ("dryWet", 50.0f);
    rig.set ("motionType", 1.0f);
    rig.set ("motionSpeed", 0.25f);
    for (int t = 0; t < tnmx::kNumTaps; ++t)
        rig.set (tnmx::tapParamId (t, tnmx::tapOn), t < 6 ? 1.0f : 0.0f);
    for (int t = 0; t < 6; ++t)
    {
        rig.set (tnmx::tapParamId (t, tnmx::tapAzimuth), -150.0f + 60.0f * (float) t);
        rig.set (tnmx::tapParamId (t, tnmx::tapFeedback), 20.0f + 12.0f * (float) t);
    }
    rig.set (tnmx::channelParamId (4, tnmx::chActive), 0.0f);

    const char* pageNames[] = { "channels", "taps", "particles" };
    for (bool detail : { false, true })
        for (int page = 0; page < 3; ++page)
        {
            editor->setExpanded (detail);
            editor->choosePage (page);
            for (int i = 0; i < 24; ++i)
                frame();

            for (int shot = 1; shot <= 2; ++shot)
            {
                const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
                EXPECT_EQ (image.getWidth(), detail ? 1200 : 980);
                tnui::test::savePng (image, juce::String ("editor-live-") + (detail ? "detail-" : "compact-") + pageNames[page] + "-"
                                                + juce::String (shot));
                for (int i = 0; i < 10; ++i)
                    frame();
            }
        }
}

} // namespace
} // namespace tnmx_test
