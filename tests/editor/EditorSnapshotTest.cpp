// Snapshots of the whole editor for people to look at: compact and detail,
// each page, with the English and the Japanese hint bar, and with the
// headphone preview on and off. They are written to
// ui-snapshots/ in the build folder.

#include "editor/EditorRig.h"

namespace tnmx_test
{
namespace
{

class EditorSnapshots : public EditorRig
{
};

TEST_F (EditorSnapshots, EveryPageInBothSizesAndLanguages)
{
    auto& e = openEditor();
    const char* pageNames[] = { "channels", "taps", "particles" };

    for (bool detail : { false, true })
        for (int page = 0; page < 3; ++page)
            for (bool japanese : { false, true })
            {
                e.setExpanded (detail);
                e.choosePage (page);
                if (e.hintBar.japanese != japanese)
                    e.hintBar.switchLanguage();
                e.showHint ("dryWet");
                runAudio (2); // the engine takes up the mode, and the view follows it
                tick();

                const auto image = e.createComponentSnapshot (e.getLocalBounds());
                tnui::test::savePng (image, juce::String ("editor-") + (detail ? "detail-" : "compact-") + pageNames[page]
                                                + (japanese ? "-jp" : "-en"));
            }

    if (e.hintBar.japanese)
        e.hintBar.switchLanguage();
}

TEST_F (EditorSnapshots, TempoSyncShowsBpmAndSwing)
{
    // A 7.1.4 bus fills the channel table, where the compact BPM and Swing knobs sit.
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    tnmx::test::setPlain (processor(), "tempoSync", 1.0f);
    runAudio (2);
    auto& e = openEditor();
    const char* pageNames[] = { "channels", "taps", "particles" };

    for (bool detail : { false, true })
        for (int page = 0; page < 3; ++page)
        {
            e.setExpanded (detail);
            e.choosePage (page);
            e.showHint ("bpm");
            runAudio (2);
            tick();
            ASSERT_TRUE (e.bpmKnob.isVisible() && e.swingKnob.isVisible());

            const auto image = e.createComponentSnapshot (e.getLocalBounds());
            tnui::test::savePng (image, juce::String ("editor-sync-") + (detail ? "detail-" : "compact-") + pageNames[page]);
        }
}

TEST_F (EditorSnapshots, WallSnapAndWetKillLines)
{
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    tnmx::test::setPlain (processor(), "wallSnap", 1.0f);
    tnmx::test::setPlain (processor(), "kill", 1.0f);
    runAudio (2);
    auto& e = openEditor();

    for (bool detail : { false, true })
    {
        e.setExpanded (detail);
        e.choosePage (0);
        runAudio (2);
        tick();
        tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()),
                             juce::String ("editor-wallsnap-") + (detail ? "detail" : "compact") + "-channels");
    }
}

TEST_F (EditorSnapshots, HeadphonePreviewOnAndOff)
{
    // A 7.1.4 bus, as on a laptop judging a setting on headphones.
    rig.prepare (juce::AudioChannelSet::create7point1point4());
    runAudio (2);
    auto& e = openEditor();

    for (bool detail : { false, true })
        for (bool on : { false, true })
        {
            e.setExpanded (detail);
            e.choosePage (1);
            processor().setHeadphonePreview (on);
            e.showHint ("dryWet");
            runAudio (2);
            tick();
            ASSERT_EQ (e.headphonesToggle.getToggleState(), on);
            tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()),
                                 juce::String ("editor-headphones-") + (on ? "on-" : "off-") + (detail ? "detail" : "compact"));
        }

    // The hint bar's Japanese for it, whole in the compact bar.
    e.setExpanded (false);
    e.hintBar.switchLanguage();
    tick();
    tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-headphones-on-compact-jp");
    e.hintBar.switchLanguage();
}

// The meters with signal, for people to look at: each channel a tone at its
// own level (the first near full scale, the later ones lower), half wet, and
// one sample over full scale on the second channel, whose clip marks light.
TEST_F (EditorSnapshots, MetersWithSignal)
{
    const std::pair<juce::AudioChannelSet, const char*> buses[] = { { juce::AudioChannelSet::create7point1point4(), "714" },
                                                                    { juce::AudioChannelSet::stereo(), "stereo" } };
    for (const auto& [set, name] : buses)
    {
        rig.prepare (set);
        tnmx::test::setPlain (processor(), "dryWet", 50.0f);
        auto& e = openEditor();
        const int channels = set.size();
        auto input = silence (channels, 24000);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < input[(size_t) c].size(); ++i)
                input[(size_t) c][i] = std::pow (10.0f, -3.0f * (float) c / 20.0f) * 0.9f
                                       * (float) std::sin (2.0 * 3.14159265358979 * (200.0 + 50.0 * c) * (double) i / rig.sampleRate);
        input[1][12000] = 2.5f;

        for (bool detail : { false, true })
        {
            e.setExpanded (detail);
            e.choosePage (0);
            e.showHint ("act:meters");
            rig.run (input);
            tick();
            tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()),
                                 juce::String ("editor-meters-") + name + (detail ? "-detail" : "-compact"));
        }

        // The guide's Japanese for them, in the compact bar.
        e.setExpanded (false);
        e.hintBar.switchLanguage();
        tick();
        tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()), juce::String ("editor-meters-") + name + "-compact-jp");
        e.hintBar.switchLanguage();
        closeEditor();
    }
}

} // namespace
} // namespace tnmx_test
