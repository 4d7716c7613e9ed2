// morvex-render --echogram and --echogram-data: the echoes listed are the
// peaks of the impulse response the renderer makes of the same settings from a
// click file, and the picture has its parts where its layout puts them.

#include "support/RenderRun.h"
#include "support/WavFiles.h"
#include "ui/Colours.h"
#include "ui/Echogram.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tnmx::test::runMorvexRender;
using tnmx::test::TempFolder;

constexpr double kRate = 48000.0;

struct CsvEcho
{
    juce::String loudspeaker;
    int sample = 0;
    double timeMs = 0.0, levelDb = 0.0;
};

std::vector<CsvEcho> readCsv (const juce::File& file, bool& ok)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trimEnd());
    ok = lines.size() >= 1 && lines[0] == "loudspeaker,sample,timeMs,levelDb";
    std::vector<CsvEcho> echoes;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto f = juce::StringArray::fromTokens (lines[i], ",", "");
        ok = ok && f.size() == 4;
        if (f.size() == 4)
            echoes.push_back ({ f[0], f[1].getIntValue(), f[2].getDoubleValue(), f[3].getDoubleValue() });
    }
    return echoes;
}

/** Where the PNGs of this suite go, for people to look at. */
juce::File echogramFolder()
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (auto d = dir; d != d.getParentDirectory(); d = d.getParentDirectory())
        if (d.getChildFile ("CMakeCache.txt").existsAsFile())
        {
            dir = d;
            break;
        }
    auto folder = dir.getChildFile ("echograms");
    folder.createDirectory();
    return folder;
}

struct EchogramCase
{
    const char* name;
    const char* layout;
    const char* rows;     ///< the loudspeakers in the layout table's order
    std::vector<const char*> settings;
    int minEchoes, maxEchoes;
};

const EchogramCase kCases[] {
    { "one-tap", "7.1.4", "L R C LFE Lss Rss Lrs Rrs Ltf Rtf Ltr Rtr",
      { "--set", "mode=TAPS", "--set", "tap1On=on", "--set", "tap1Time=250ms", "--set", "tap1Gain=-6dB",
        "--set", "tap1Azimuth=90", "--set", "tap1Elevation=0", "--set", "tap1Distance=0", "--set", "tap1Feedback=0",
        "--set", "motionType=Static", "--set", "dryWet=100", "--set", "tap2On=off", "--set", "tap3On=off",
        "--set", "tap4On=off", "--set", "tap5On=off", "--set", "tap6On=off", "--set", "tap7On=off", "--set", "tap8On=off",
        "--set", "tap9On=off" },
      1, 2 },
    // Taps all round and above: the rear and height rows, which a 7.1.4 bus
    // carries in another order than the table's.
    { "tap-cloud", "7.1.4", "L R C LFE Lss Rss Lrs Rrs Ltf Rtf Ltr Rtr", { "--preset", "ATMOS Tap Cloud" }, 20, 400 },
    { "channels-feedback", "5.1", "L R C LFE Ls Rs", { "--preset", "Wide Stereo Echo" }, 20, 60 },
    { "particle-cloud", "stereo", "L R", { "--preset", "Particle Halo" }, 20, 400 },
};

juce::AudioBuffer<float> click (int channels)
{
    juce::AudioBuffer<float> b (channels, 1);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, 0, 1.0f);
    return b;
}

TEST (Echogram, ListsThePeaksOfTheRenderedImpulseResponse)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp;
        juce::StringArray settings { "--layout", c.layout };
        for (const auto* s : c.settings)
            settings.add (s);

        auto args = juce::StringArray { "--echogram", (tmp / "e.png").getFullPathName(), "--echogram-data",
                                        (tmp / "e.csv").getFullPathName() };
        args.addArray (settings);
        const auto run = runMorvexRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        (tmp / "e.png").copyFileTo (echogramFolder().getChildFile (juce::String (c.name) + ".png"));

        bool ok = false;
        const auto echoes = readCsv (tmp / "e.csv", ok);
        ASSERT_TRUE (ok);
        EXPECT_GE ((int) echoes.size(), c.minEchoes);
        EXPECT_LE ((int) echoes.size(), c.maxEchoes);

        // The same settings render a one-sample click (on every channel) with
        // a tail long enough for everything that rings above the floor.
        const auto names = juce::StringArray::fromTokens (c.rows, " ", "");
        const int channels = names.size();
        ASSERT_TRUE (tnmx::test::writeWav (tmp / "click.wav", click (channels), kRate));
        auto renderArgs = juce::StringArray { (tmp / "click.wav").getFullPathName(), (tmp / "ir.wav").getFullPathName(),
                                              "--tail", "12" };
        renderArgs.addArray (settings);
        ASSERT_EQ (runMorvexRender (renderArgs).exitCode, 0);
        const auto ir = tnmx::test::readWav (tmp / "ir.wav");
        ASSERT_TRUE (ir.ok);
        ASSERT_EQ (ir.buffer.getNumChannels(), channels);

        const int window = 48; // 1 ms either side
        const auto magnitude = [&] (int ch, int i) { return std::abs (ir.buffer.getSample (ch, i)); };

        // Every echo listed is the largest sample within 1 ms in the render,
        // at its level and time.
        for (const auto& e : echoes)
        {
            SCOPED_TRACE (testing::Message() << e.loudspeaker << " at " << e.sample);
            const int ch = names.indexOf (e.loudspeaker);
            ASSERT_GE (ch, 0);
            ASSERT_GT (e.sample, 0);
            ASSERT_LT (e.sample, ir.buffer.getNumSamples());
            EXPECT_NEAR (e.timeMs, 1000.0 * e.sample / kRate, 0.001);
            EXPECT_NEAR (e.levelDb, 20.0 * std::log10 (magnitude (ch, e.sample)), 0.1);
            for (int k = std::max (1, e.sample - window); k <= std::min (ir.buffer.getNumSamples() - 1, e.sample + window); ++k)
                ASSERT_LE (magnitude (ch, k), magnitude (ch, e.sample)) << k;
        }

        // And every peak of the render above the floor (the largest sample
        // within 1 ms, the first of equal ones) is listed, however late.
        const float floorGain = std::pow (10.0f, -60.0f / 20.0f);
        int peaks = 0;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 1; i < ir.buffer.getNumSamples(); ++i)
            {
                const auto m = magnitude (ch, i);
                if (m <= floorGain)
                    continue;
                bool peak = true;
                for (int k = std::max (1, i - window); k <= std::min (ir.buffer.getNumSamples() - 1, i + window); ++k)
                    peak = peak && (k < i ? magnitude (ch, k) < m : magnitude (ch, k) <= m);
                if (! peak)
                    continue;
                ++peaks;
                EXPECT_TRUE (std::any_of (echoes.begin(), echoes.end(), [&] (const CsvEcho& e)
                                          { return e.loudspeaker == names[ch] && e.sample == i; }))
                    << names[ch] << " sample " << i << " at " << 20.0 * std::log10 (m) << " dB";
            }
        EXPECT_EQ (peaks, (int) echoes.size());

        if (juce::String (c.name) == "one-tap")
        {
            // 250 ms to the sample, loudest on the loudspeaker at 90 degrees;
            // the tap hears the click on the eleven channels that are not the
            // LFE, each at 1 / sqrt (11), and the panner gives a little of it to R.
            for (const auto& e : echoes)
                EXPECT_EQ (e.sample, 12000);
            const auto loudest = std::max_element (echoes.begin(), echoes.end(), [] (auto& a, auto& b)
                                                   { return a.levelDb < b.levelDb; });
            EXPECT_EQ (loudest->loudspeaker, "Rss");
            EXPECT_NEAR (loudest->levelDb, -6.0 + 10.0 * std::log10 (11.0), 1.0);
        }
    }
}

/** The picture of the one-tap case on 7.1.4, with its layout. */
TEST (Echogram, PictureHasItsPartsWhereTheLayoutPutsThem)
{
    TempFolder tmp;
    juce::StringArray args { "--echogram", (tmp / "e.png").getFullPathName(), "--echogram-data", (tmp / "e.csv").getFullPathName(),
                             "--layout", "7.1.4", "--seconds", "0.5" };
    for (const auto* s : kCases[0].settings)
        args.add (s);
    const auto run = runMorvexRender (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    (tmp / "e.png").copyFileTo (echogramFolder().getChildFile ("one-tap-layout.png"));

    const auto image = juce::ImageFileFormat::loadFrom (tmp / "e.png");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1200);
    ASSERT_EQ (image.getHeight(), tnui::EchogramLayout::naturalHeight (12));
    const auto layout = tnui::EchogramLayout::of (image.getBounds(), 12);

    const auto darkPixels = [&] (juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f ? 1 : 0;
        return n;
    };

    // A label in every row's label box, and none in the plot's empty rows.
    for (int r = 0; r < 12; ++r)
    {
        SCOPED_TRACE (r);
        EXPECT_GT (darkPixels (layout.rowLabel (r)), 10);
    }
    EXPECT_GT (darkPixels (layout.title), 100);

    // The echoes of 250 ms: a stem at 250 of 500 ms in each one's row, in the
    // colour of its level; nothing dark anywhere else in the plot.
    bool ok = false;
    const auto echoes = readCsv (tmp / "e.csv", ok);
    ASSERT_TRUE (ok);
    ASSERT_FALSE (echoes.empty());
    const auto rows = juce::StringArray::fromTokens (kCases[0].rows, " ", "");
    const int x = (int) std::round (layout.xOf (250.0, 500.0));
    for (const auto& e : echoes)
    {
        SCOPED_TRACE (e.loudspeaker);
        const auto stem = image.getPixelAt (x, layout.row (rows.indexOf (e.loudspeaker)).getCentreY());
        const auto expected = tnui::echoColour (e.levelDb);
        EXPECT_NEAR (stem.getRed(), expected.getRed(), 2);
        EXPECT_NEAR (stem.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR (stem.getBlue(), expected.getBlue(), 2);
    }
    EXPECT_GT (darkPixels (layout.plot), 0);
    EXPECT_EQ (darkPixels (layout.plot), darkPixels (layout.plot.withX (x - 1).withWidth (3)));

    // The axis: its line in ink, and tick labels under it at 0 and the end.
    EXPECT_EQ (image.getPixelAt (layout.axis.getCentreX(), layout.axis.getY()), tnui::Colours::ink);
    EXPECT_GT (darkPixels (layout.axis.withTrimmedTop (8).withWidth (30)), 10);
    EXPECT_GT (darkPixels (layout.axis.withTrimmedTop (8).withTrimmedLeft (layout.axis.getWidth() - 60)), 10);

    // The colour bar: the background at its quiet end, ink at its loud end,
    // darker all the way; its labels under it.
    const auto bar = layout.colourBar;
    const auto at = [&] (double f) { return image.getPixelAt (bar.getX() + (int) (f * (bar.getWidth() - 1)), bar.getCentreY()); };
    EXPECT_EQ (at (0.0), tnui::Colours::paper);
    EXPECT_EQ (at (1.0), tnui::Colours::ink);
    for (double f = 0.1; f <= 1.0; f += 0.1)
        EXPECT_LT (at (f).getPerceivedBrightness(), at (f - 0.1).getPerceivedBrightness()) << f;
    EXPECT_GT (darkPixels (bar.translated (0, bar.getHeight() + 2).withWidth (40)), 10);
    EXPECT_GT (darkPixels (bar.translated (0, bar.getHeight() + 2).withTrimmedLeft (bar.getWidth() - 40)), 10);
}

TEST (Echogram, BadArgumentsAreRefusedAndWriteNothing)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> args; // $ is the test's folder
        const char* message;
    };
    const Case cases[] {
        { "no length", { "--echogram", "$e.png", "--seconds", "0" }, "--seconds must be above 0 and at most 30 seconds" },
        { "too long", { "--echogram", "$e.png", "--seconds", "31" }, "--seconds must be above 0 and at most 30 seconds" },
        { "no number", { "--echogram", "$e.png", "--seconds", "1s" }, "--seconds needs a number, got '1s'" },
        { "no echogram", { "--seconds", "2", "--save-state", "$s.state" }, "--seconds needs --echogram or --echogram-data" },
        { "a file to render", { "$in.wav", "$out.wav", "--echogram", "$e.png" },
          "--echogram and --echogram-data render a click of their own: no IN.wav OUT.wav" },
        { "automation", { "--echogram-data", "$e.csv", "--at", "1", "mode=TAPS" }, "--at needs a render (IN.wav OUT.wav)" },
        { "a tail", { "--echogram", "$e.png", "--tail", "2" },
          "--tail needs a render (IN.wav OUT.wav); an echogram's length is --seconds" },
        { "no file", { "--echogram" }, "--echogram needs a value" },
        { "a directory", { "--echogram", "$folder" }, "cannot write echogram '$folder': it is a directory" },
        { "both the same", { "--echogram", "$e.png", "--echogram-data", "$e.png" },
          "cannot write echogram data '$e.png': it is the --echogram file as well" },
        { "the state read", { "--echogram", "$saved.state", "--state", "$saved.state" },
          "cannot write echogram '$saved.state': it is the --state file" },
        { "a bad setting", { "--echogram", "$old.png", "--echogram-data", "$e.csv", "--set", "tap1Time=fast" },
          "cannot read 'fast' as a value of tap1Time" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder tmp;
        ASSERT_TRUE ((tmp / "folder").createDirectory());
        ASSERT_TRUE ((tmp / "old.png").replaceWithText ("keep me"));
        ASSERT_TRUE (tnmx::test::writeWav (tmp / "in.wav", click (2), kRate));
        ASSERT_EQ (runMorvexRender ({ "--save-state", (tmp / "saved.state").getFullPathName() }).exitCode, 0);
        const auto state = (tmp / "saved.state").loadFileAsString();

        const auto inFolder = [&] (const char* text) { return juce::String (text).replace ("$", tmp.dir.getFullPathName() + "/"); };
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (inFolder (a));
        const auto run = runMorvexRender (args);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output, "morvex-render: " + inFolder (c.message));

        EXPECT_FALSE ((tmp / "e.png").exists());
        EXPECT_FALSE ((tmp / "e.csv").exists());
        EXPECT_FALSE ((tmp / "out.wav").exists());
        EXPECT_FALSE ((tmp / "s.state").exists());
        EXPECT_EQ ((tmp / "old.png").loadFileAsString(), "keep me");
        EXPECT_EQ ((tmp / "saved.state").loadFileAsString(), state);
        EXPECT_EQ ((tmp / "folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
    }
}

} // namespace
