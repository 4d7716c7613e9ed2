// The echogram in the orbit view's place: the "ORBIT / ECHOES" switch, the
// echoes the editor works out against those morvex-render finds in the
// rendered response of the same saved state, the cloud's spread, the names
// the hint bar gives the echoes, when the echoes are worked out again, and
// snapshots of the view on each page for people to look at.

#include "editor/PaintRig.h"
#include "support/RenderRun.h"
#include "support/WavFiles.h"

#include <cmath>

namespace tnmx_test
{
namespace
{

struct CsvEcho
{
    juce::String loudspeaker;
    int sample = 0;
    double levelDb = 0.0;
};

std::vector<CsvEcho> readCsv (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trimEnd());
    std::vector<CsvEcho> echoes;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto f = juce::StringArray::fromTokens (lines[i], ",", "");
        if (f.size() == 4)
            echoes.push_back ({ f[0], f[1].getIntValue(), f[3].getDoubleValue() });
    }
    return echoes;
}

class EchogramViewTest : public PaintRig
{
protected:
    void SetUp() override
    {
        PaintRig::SetUp();
        useClock();
    }

    /** The echogram paced by `clockMs`, which the tests move on. */
    void useClock()
    {
        editor->echogramClockMs = [this] { return clockMs; };
    }

    double clockMs = 1000.0;

    /** The editor in detail mode on `page` with the echogram shown, its
        echoes worked out for the settings as they stand. */
    void showEchoes (int page)
    {
        show (page, true);
        editor->showEchoes (true);
        clockMs += EchogramView::kSettleMs;
        tick();
        ASSERT_TRUE (editor->echogramView.isVisible());
    }

    /** The echoes morvex-render lists for the processor's saved state on `layout`. */
    std::vector<CsvEcho> renderedEchoes (const char* layout)
    {
        tnmx::test::TempFolder tmp;
        juce::MemoryBlock state;
        processor().getStateInformation (state);
        EXPECT_TRUE ((tmp / "s.state").replaceWithData (state.getData(), state.getSize()));
        const auto run = tnmx::test::runMorvexRender ({ "--state", (tmp / "s.state").getFullPathName(), "--layout", layout,
                                                        "--echogram-data", (tmp / "e.csv").getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readCsv (tmp / "e.csv");
    }
};

TEST_F (EchogramViewTest, EchoesEqualThoseOfTheRenderedResponse)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet bus;
        const char* layout;
        int page;
        int preset;   ///< factory preset, or -1
        std::vector<std::pair<const char*, float>> settings;
        bool cloud;
    };
    const Case cases[] = {
        { "one tap at 250 ms, -6 dB, 90 degrees", juce::AudioChannelSet::create7point1point4(), "7.1.4", 1, -1,
          { { "tap1On", 1.0f }, { "tap1Time", 250.0f }, { "tap1Gain", -6.0f }, { "tap1Azimuth", 90.0f }, { "tap1Elevation", 0.0f },
            { "tap1Distance", 0.0f }, { "tap1Feedback", 0.0f }, { "tap2On", 0.0f }, { "tap3On", 0.0f }, { "tap4On", 0.0f },
            { "motionType", 0.0f }, { "dryWet", 100.0f } },
          false },
        { "Wide Stereo Echo: channels with feedback", juce::AudioChannelSet::create5point1(), "5.1", 0, 0, {}, false },
        { "Particle Halo: a cloud with feedback", juce::AudioChannelSet::stereo(), "stereo", 2, 2, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        useBus (c.bus);
        if (c.preset >= 0)
            processor().applyFactoryPreset (c.preset);
        for (const auto& [id, value] : c.settings)
            rig.set (id, value);
        showEchoes (c.page);

        const auto& view = editor->echogramView;
        const auto& predicted = view.getPrediction();
        const auto heard = renderedEchoes (c.layout);
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (predicted.passesLeftOut, 0);

        // Every echo to the sample and within 0.1 dB, on the same loudspeaker.
        ASSERT_EQ (predicted.echoes.size(), heard.size());
        const auto& names = view.getPicture().rowNames;
        for (std::size_t i = 0; i < heard.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "echo " << i << " on " << heard[i].loudspeaker << " at " << heard[i].sample);
            EXPECT_EQ (names[predicted.echoes[i].channel], heard[i].loudspeaker);
            EXPECT_EQ (predicted.echoes[i].sample, heard[i].sample);
            EXPECT_NEAR (predicted.echoes[i].levelDb, heard[i].levelDb, 0.1);
        }

        if (c.cloud)
        {
            // The cloud is drawn as its spread: per loudspeaker, bands from
            // the first to the last echo of each pass, coloured by the
            // loudest. Over all its passes a loudspeaker's bands span the
            // render's echoes there, from the first to the last to the
            // sample, the loudest and the quietest within 0.1 dB, and count them.
            EXPECT_TRUE (view.getPicture().echoes.empty());
            for (int row = 0; row < names.size(); ++row)
            {
                SCOPED_TRACE (names[row]);
                double first = 1.0e9, last = -1.0, loudest = -200.0, quietest = 200.0;
                int count = 0;
                for (const auto& s : view.getPicture().spreads)
                    if (s.channel == row)
                    {
                        first = std::min (first, s.startMs);
                        last = std::max (last, s.endMs);
                        loudest = std::max (loudest, s.loudestDb);
                        quietest = std::min (quietest, s.quietestDb);
                        count += s.numEchoes;
                    }
                double hFirst = 1.0e9, hLast = -1.0, hLoudest = -200.0, hQuietest = 200.0;
                int hCount = 0;
                for (const auto& e : heard)
                    if (e.loudspeaker == names[row])
                    {
                        hFirst = std::min (hFirst, 1000.0 * e.sample / 48000.0);
                        hLast = std::max (hLast, 1000.0 * e.sample / 48000.0);
                        hLoudest = std::max (hLoudest, e.levelDb);
                        hQuietest = std::min (hQuietest, e.levelDb);
                        ++hCount;
                    }
                ASSERT_GT (hCount, 10);
                EXPECT_EQ (count, hCount);
                EXPECT_EQ (std::lround (first * 48.0), std::lround (hFirst * 48.0));
                EXPECT_EQ (std::lround (last * 48.0), std::lround (hLast * 48.0));
                EXPECT_NEAR (loudest, hLoudest, 0.1);
                EXPECT_NEAR (quietest, hQuietest, 0.1);
            }
        }
        else
        {
            // A stem is drawn for each echo; pointing at it names it.
            EXPECT_EQ (view.getPicture().echoes.size(), predicted.echoes.size());
        }
    }
}

TEST_F (EchogramViewTest, PointingAtAnEchoNamesItInTheHintBar)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    for (const auto& [id, value] : std::vector<std::pair<const char*, float>> {
             { "tap1On", 0.0f }, { "tap2On", 0.0f }, { "tap4On", 0.0f }, { "tap3On", 1.0f }, { "tap3Time", 250.0f },
             { "tap3Gain", -6.0f }, { "tap3Azimuth", 90.0f }, { "tap3Elevation", 0.0f }, { "tap3Distance", 0.0f },
             { "tap3Feedback", 50.0f }, { "motionType", 0.0f }, { "dryWet", 100.0f }, { "airAmount", 0.0f } })
        rig.set (id, value);
    showEchoes (1);

    auto& view = editor->echogramView;
    const auto& echoes = view.getPrediction().echoes;
    ASSERT_GE (echoes.size(), 3u);

    // The loudest echo of the third pass: on Rss at 750 ms.
    int third = -1;
    for (int i = 0; i < (int) echoes.size(); ++i)
        if (echoes[(std::size_t) i].sample == 36000 && (third < 0 || echoes[(std::size_t) i].levelDb > echoes[(std::size_t) third].levelDb))
            third = i;
    ASSERT_GE (third, 0);
    const auto& e = echoes[(std::size_t) third];
    const auto level = juce::String (std::abs (e.levelDb), 1);

    struct Case
    {
        bool japanese;
        juce::String expected;
    };
    const Case cases[] = {
        { false, juce::String::fromUTF8 ("tap 3 \xc2\xb7 750 ms \xc2\xb7 \xe2\x88\x92") + level + juce::String::fromUTF8 (" dB \xc2\xb7 Rss") },
        { true, juce::String::fromUTF8 ("\xe3\x82\xbf\xe3\x83\x83\xe3\x83\x97 3 \xc2\xb7 750 ms \xc2\xb7 \xe2\x88\x92") + level
                    + juce::String::fromUTF8 (" dB \xc2\xb7 Rss") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        if (editor->hintBar.japanese != c.japanese)
            editor->hintBar.switchLanguage();

        const auto at = view.placeOfEcho (third);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent move (source, at.toFloat(), {}, 1.0f, 0, 0, 0, 0, &view, &view, now, at.toFloat(), now, 0, false);
        view.mouseMove (move);
        EXPECT_EQ (c.japanese ? editor->hintBar.hintJapanese : editor->hintBar.hintEnglish, c.expected);

        // Away from every echo the hint bar explains the view again.
        const auto away = juce::Point<float> (at.toFloat().x, (float) view.getLayout().plot.getBottom() + 40.0f);
        view.mouseMove (juce::MouseEvent (source, away, {}, 1.0f, 0, 0, 0, 0, &view, &view, now, away, now, 0, false));
        EXPECT_EQ (editor->currentHintId, "act:echoes");
    }
    if (editor->hintBar.japanese)
        editor->hintBar.switchLanguage();
}

TEST_F (EchogramViewTest, TheSwitchTurnsTheOrbitViewIntoTheEchogram)
{
    useBus (juce::AudioChannelSet::create5point1());
    show (0, true);
    ASSERT_TRUE (editor->viewSwitch.isVisible());
    EXPECT_FALSE (editor->echogramView.isVisible());
    ASSERT_NE (paintPage().find ("FRONT"), nullptr);   // the orbit view

    clickOn (*editor->viewSwitch.buttons[1]);
    EXPECT_TRUE (editor->echoesShown);
    EXPECT_TRUE (editor->echogramView.isVisible());
    EXPECT_EQ (editor->echogramView.getBounds(), EditorGeometry::echogramArea (editor->contentWidth));
    EXPECT_EQ (paintPage().find ("FRONT"), nullptr);   // the orbit view is not drawn under it
    EXPECT_TRUE (dynamic_cast<juce::Button*> (editor->viewSwitch.buttons[1])->getToggleState());

    // Frames repaint the meters only: the echogram repaints itself.
    tick();
    tick();
    EXPECT_FALSE (editor->lastFrameRepaint.intersects (editor->getLocalArea (&editor->scrollHost.scrollPage,
                                                                              EditorGeometry::orbitViewArea (editor->contentWidth))));

    // Compact mode has neither; detail mode brings the echogram back.
    show (0, false);
    EXPECT_FALSE (editor->viewSwitch.isVisible());
    EXPECT_FALSE (editor->echogramView.isVisible());
    show (1, true);
    EXPECT_TRUE (editor->echogramView.isVisible());

    clickOn (*editor->viewSwitch.buttons[0]);
    EXPECT_FALSE (editor->echoesShown);
    EXPECT_FALSE (editor->echogramView.isVisible());
    EXPECT_NE (paintPage().find ("FRONT"), nullptr);
}

TEST_F (EchogramViewTest, TheViewIsRememberedWithTheState)
{
    show (2, true);
    editor->showEchoes (true);
    juce::MemoryBlock saved;
    processor().getStateInformation (saved);

    // Reopened, and restored into another instance, the echogram is shown.
    closeEditor();
    EXPECT_TRUE (openEditor().echoesShown);
    useClock();
    EXPECT_TRUE (editor->echogramView.isVisible());
    {
        TavrinMorvexProcessor other;
        other.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (other.isUiEchoes());
    }

    // A state from before the switch existed opens on the orbit view.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->getBoolAttribute ("uiEchoes"));
    xml->removeAttribute ("uiEchoes");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    closeEditor();
    processor().setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FALSE (openEditor().echoesShown);
    EXPECT_FALSE (editor->echogramView.isVisible());
    EXPECT_TRUE (editor->viewSwitch.isVisible());
}

TEST_F (EchogramViewTest, EchoesAreWorkedOutAgainOnlyWhenTheSettingChanges)
{
    useBus (juce::AudioChannelSet::stereo());
    rig.set ("motionType", 0.0f);
    showEchoes (0);
    auto& view = editor->echogramView;
    const int first = view.getWorkings();
    ASSERT_GE (first, 1);

    for (int i = 0; i < 10; ++i)
    {
        runAudio (1);
        tick();
    }
    EXPECT_EQ (view.getWorkings(), first);

    // A change: at once when the last working is old enough, and once however
    // many frames follow.
    const double before = view.getPrediction().echoes.front().timeMs;
    clockMs += EchogramView::kSettleMs;
    rig.set ("ch1Time", 400.0f);
    rig.set ("ch2Time", 400.0f);
    tick();
    EXPECT_EQ (view.getWorkings(), first + 1);
    EXPECT_TRUE (editor->echogramChanged);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (view.getWorkings(), first + 1);
    EXPECT_FALSE (editor->echogramChanged);

    // A change soon after waits for the frame that comes kSettleMs after the last working.
    rig.set ("ch1Time", 410.0f);
    clockMs += 0.5 * EchogramView::kSettleMs;
    tick();
    EXPECT_EQ (view.getWorkings(), first + 1);
    clockMs += 0.5 * EchogramView::kSettleMs;
    tick();
    EXPECT_EQ (view.getWorkings(), first + 2);
    rig.set ("ch1Time", 400.0f);
    clockMs += EchogramView::kSettleMs;
    tick();
    EXPECT_NE (view.getPrediction().echoes.front().timeMs, before);
    EXPECT_NEAR (view.getPrediction().echoes.front().timeMs, 400.0, 0.01);
}

TEST_F (EchogramViewTest, SnapshotsOfEachPage)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet bus;
        int preset, page;
    };
    const Case cases[] = {
        { "editor-echoes-taps-atmos", juce::AudioChannelSet::create7point1point4(), 1, 1 },
        { "editor-echoes-channels-wide", juce::AudioChannelSet::create5point1(), 0, 0 },
        { "editor-echoes-particles-halo", juce::AudioChannelSet::create5point1(), 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        useBus (c.bus);
        processor().applyFactoryPreset (c.preset);
        showEchoes (c.page);
        editor->showHint ("act:echoes");
        tnui::test::savePng (editor->createComponentSnapshot (editor->getLocalBounds()), c.name);
    }
}

} // namespace
} // namespace tnmx_test
