// User presets: files in the per-user folder, saved and loaded through the
// processor, listed and stepped through in menu order; and the "Presets keep
// Mix" preference with every kind of preset choice.

#include "presets/PresetBrowser.h"
#include "presets/Preferences.h"
#include "support/HostSession.h"
#include "support/UserData.h"

#include "engine/FactoryPresets.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tnmx::test;

constexpr int kCustom = 10;

/** Random values on every parameter but "preset", as a user's own setting. */
void randomSetting (TavrinMorvexProcessor& processor, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* p : processor.getParameters())
        if (HostRecorder::idOf (processor, p->getParameterIndex()) != "preset")
            p->setValueNotifyingHost (random.nextFloat());
    tick (processor);
}

/** The index of parameter `id` in host order. */
size_t indexOf (TavrinMorvexProcessor& processor, const juce::String& id)
{
    return (size_t) parameter (processor, id).getParameterIndex();
}

class UserPresets : public ::testing::Test
{
protected:
    ScopedUserData userData;
    juce::File folder = tnmx::UserFolders::presetFolder();
};

TEST_F (UserPresets, SaveListAndLoadGiveBackEveryParameterExactly)
{
    ASSERT_TRUE (folder.isAChildOf (userData.getRoot()));

    TavrinMorvexProcessor source;
    randomSetting (source, 5);
    source.setUiExpanded (true);
    source.setHeadphonePreview (true);
    // What the setting is: a session of it reopened (switches and choices
    // hold their steps there, as the state stores plain values).
    TavrinMorvexProcessor reopened;
    ASSERT_TRUE (restore (reopened, saveState (source)));
    const auto saved = normalisedValues (reopened);
    ASSERT_TRUE (source.saveUserPreset ("Wide Wash").wasOk());
    EXPECT_TRUE (folder.getChildFile ("Wide Wash.tmvpreset").existsAsFile());
    EXPECT_EQ (source.presetDisplayName(), "Wide Wash");

    const auto entries = source.userPresetFolder().list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].name, "Wide Wash");
    EXPECT_TRUE (entries[0].isReadable()) << entries[0].problem;

    // The file is a setting: no slots, no detail flag, no program.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (entries[0].file.loadFileAsData (bytes));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("AB"), nullptr);
    EXPECT_FALSE (xml->hasAttribute ("uiExpanded"));
    EXPECT_FALSE (xml->hasAttribute ("headphonePreview"));
    EXPECT_FALSE (xml->hasAttribute ("program"));

    TavrinMorvexProcessor loaded;
    HostRecorder host (loaded);
    const auto bypassBefore = parameter (loaded, "bypass").getValue();
    ASSERT_TRUE (loaded.loadUserPreset (entries[0].file).wasOk());
    const auto values = normalisedValues (loaded);
    for (auto* p : loaded.getParameters())
    {
        const auto id = HostRecorder::idOf (loaded, p->getParameterIndex());
        const auto i = (size_t) p->getParameterIndex();
        if (id == "bypass")
            EXPECT_EQ (values[i], bypassBefore) << "a preset leaves bypass alone";
        else if (id == "preset")
            EXPECT_EQ (presetIndex (loaded), kCustom);
        else
            EXPECT_EQ (values[i], saved[i]) << id;
    }
    // Every change went to the host, as an edit it can undo and record.
    EXPECT_GE (host.changes.size(), 200u);
    EXPECT_EQ (loaded.presetDisplayName(), "Wide Wash");

    // Nothing of the load is taken for a new choice later on.
    runMessageLoop (loaded);
    tick (loaded);
    EXPECT_EQ (normalisedValues (loaded), values);

    // Any later edit marks the name until the next save.
    setPlain (loaded, "tap3Elevation", 33.0f);
    EXPECT_EQ (loaded.presetDisplayName(), "Wide Wash *");
    setPlain (loaded, "bypass", 1.0f);
    ASSERT_TRUE (loaded.saveUserPreset ("Wide Wash").wasOk());
    EXPECT_EQ (loaded.presetDisplayName(), "Wide Wash");
    setPlain (loaded, "bypass", 0.0f);   // no part of a preset
    EXPECT_EQ (loaded.presetDisplayName(), "Wide Wash");

    // A factory preset, a restore or an A/B switch replaces the user preset.
    choosePreset (loaded, 3);
    EXPECT_EQ (loaded.presetDisplayName(), "Rotating Cathedral");
    ASSERT_TRUE (loaded.loadUserPreset (entries[0].file).wasOk());
    ASSERT_TRUE (restore (loaded, saveState (source)));
    EXPECT_EQ (loaded.presetDisplayName(), "Custom");

    // No temporary file is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A preset is a sound, not a session or a view. A tree restored from a
// session still carries the session's own attributes; a preset saved from it
// holds none of them, and a file of an older version that does (the whole
// session, as it was written) loads its sound and leaves the window and the
// session as they are.
TEST_F (UserPresets, APresetHoldsNoSessionOrWindowStateAndLoadingOneChangesNone)
{
    struct SessionOnly
    {
        const char* attribute;
        std::function<int (TavrinMorvexProcessor&)> held;   ///< what it sets in a processor; none for the host's program
    };
    const SessionOnly cases[] = {
        { "uiZoom", [] (TavrinMorvexProcessor& p) { return p.getUiZoomPercent(); } },
        { "uiEchoes", [] (TavrinMorvexProcessor& p) { return (int) p.isUiEchoes(); } },
        { "uiExpanded", [] (TavrinMorvexProcessor& p) { return (int) p.isUiExpanded(); } },
        { "headphonePreview", [] (TavrinMorvexProcessor& p) { return (int) p.isHeadphonePreviewOn(); } },
        { "program", {} },
    };

    TavrinMorvexProcessor source;
    randomSetting (source, 11);
    source.setUiExpanded (true);
    source.setUiEchoes (true);
    ASSERT_TRUE (source.setUiZoomPercent (150));
    source.setHeadphonePreview (true);
    const auto session = saveState (source);
    const auto sessionXml = juce::AudioProcessor::getXmlFromBinary (session.getData(), (int) session.getSize());
    ASSERT_NE (sessionXml, nullptr);

    TavrinMorvexProcessor reopened;
    ASSERT_TRUE (restore (reopened, session));
    const auto sound = normalisedValues (reopened);
    ASSERT_TRUE (reopened.saveUserPreset ("Reopened").wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("Reopened.tmvpreset").loadFileAsData (bytes));
    const auto written = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getNumAttributes(), 1) << "the format number alone: " << written->toString (juce::XmlElement::TextFormat().singleLine());

    // The older file, and a processor whose window and session differ from it.
    const auto older = folder.getChildFile ("Older.tmvpreset");
    ASSERT_TRUE (older.replaceWithData (session.getData(), session.getSize()));
    TavrinMorvexProcessor loaded;
    ASSERT_TRUE (loaded.setUiZoomPercent (75));
    std::vector<int> before;
    for (const auto& c : cases)
        before.push_back (c.held ? c.held (loaded) : 0);
    ASSERT_TRUE (loaded.loadUserPreset (older).wasOk());

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.attribute);
        ASSERT_TRUE (sessionXml->hasAttribute (c.attribute)) << "the session holds it";
        EXPECT_FALSE (written->hasAttribute (c.attribute)) << "a preset does not";
        if (c.held)
        {
            EXPECT_NE (c.held (source), before[i]) << "the older file would tell";
            EXPECT_EQ (c.held (loaded), before[i]) << "loading the older file left it";
        }
    }

    // ...and its sound is the session's, as the new file's is.
    const auto values = normalisedValues (loaded);
    ASSERT_TRUE (loaded.loadUserPreset (folder.getChildFile ("Reopened.tmvpreset")).wasOk());
    EXPECT_EQ (normalisedValues (loaded), values);
    for (auto* p : loaded.getParameters())
    {
        const auto id = HostRecorder::idOf (loaded, p->getParameterIndex());
        if (id != "bypass" && id != "preset")
        {
            EXPECT_EQ (values[(size_t) p->getParameterIndex()], sound[(size_t) p->getParameterIndex()]) << id;
        }
    }
}

TEST_F (UserPresets, RenameAndDeleteKeepTheBoxInStep)
{
    TavrinMorvexProcessor processor;
    ASSERT_TRUE (processor.saveUserPreset ("Bright").wasOk());
    ASSERT_TRUE (processor.saveUserPreset ("Dark").wasOk());
    const auto presets = processor.userPresetFolder();

    ASSERT_TRUE (presets.rename ("Dark", "Night").wasOk());
    const auto refused = presets.rename ("Bright", "Night");
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("exists already")) << refused.getErrorMessage();
    processor.userPresetRenamed ("Dark", "Night");
    EXPECT_EQ (processor.presetDisplayName(), "Night");

    auto names = [&]
    {
        juce::StringArray n;
        for (const auto& e : presets.list())
            n.add (e.name);
        return n;
    };
    EXPECT_EQ (names(), juce::StringArray ({ "Bright", "Night" }));

    ASSERT_TRUE (presets.remove ("Night").wasOk());
    processor.userPresetRenamed ("Night", {});
    EXPECT_EQ (names(), juce::StringArray ({ "Bright" }));
    EXPECT_EQ (processor.presetDisplayName(), "Wide Stereo Echo");
    EXPECT_TRUE (presets.remove ("Night").failed());
}

// A file in the folder that is no preset of ours is listed with the reason,
// and choosing it changes nothing.
TEST_F (UserPresets, ADamagedOrForeignFileIsListedAsUnreadableAndChangesNothing)
{
    TavrinMorvexProcessor processor;
    randomSetting (processor, 9);
    ASSERT_TRUE (processor.saveUserPreset ("Good").wasOk());
    juce::MemoryBlock good;
    ASSERT_TRUE (folder.getChildFile ("Good.tmvpreset").loadFileAsData (good));

    juce::XmlElement foreignRoot ("OTHER_PLUGIN_STATE");
    foreignRoot.createNewChildElement ("PARAM")->setAttribute ("id", "gain");
    juce::XmlElement foreignParameters ("PARAMETERS");
    auto* param = foreignParameters.createNewChildElement ("PARAM");
    param->setAttribute ("id", "cutoff");
    param->setAttribute ("value", 0.5);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    };
    const Case cases[] {
        { "Truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), "cut short" },
        { "Not XML", juce::MemoryBlock ("some notes about a mix\n", 23), "not a Tavrin Morvex preset" },
        { "Another root", wrap (foreignRoot), "damaged" },
        { "Another plug-in", wrap (foreignParameters), "another plug-in" },
        { "Empty", juce::MemoryBlock(), "empty" },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name) + ".tmvpreset");
        ASSERT_TRUE (c.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
    }

    TavrinMorvexProcessor other;
    choosePreset (other, 5);
    const auto before = normalisedValues (other);
    const auto entries = other.userPresetFolder().list();
    ASSERT_EQ (entries.size(), std::size (cases) + 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entry = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.name == c.name; });
        ASSERT_NE (entry, entries.end());
        EXPECT_FALSE (entry->isReadable());
        EXPECT_TRUE (entry->problem.containsIgnoreCase (c.reason)) << entry->problem;

        const auto loaded = other.loadUserPreset (entry->file);
        EXPECT_TRUE (loaded.failed());
        EXPECT_EQ (loaded.getErrorMessage(), entry->problem);
        EXPECT_EQ (normalisedValues (other), before);
        EXPECT_EQ (other.presetDisplayName(), "Distant Rain");
    }
}

TEST_F (UserPresets, BadNamesAndAFolderThatCannotBeWrittenAreRefusedWithTheReason)
{
    TavrinMorvexProcessor processor;
    struct Case
    {
        juce::String name;
        const char* reason;
    };
    const Case cases[] {
        { "", "name" },
        { "   ", "name" },
        { "Verse/Chorus", "/" },
        { "Verse\\Chorus", "/" },
        { ".hidden", "dot" },
        { "tab\there", "control" },
        { juce::String ("bell") + juce::String::charToString (7), "control" },
        { juce::String::repeatedString ("x", 101), "100" },
        { " padded ", "space" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto saved = processor.saveUserPreset (c.name);
        EXPECT_TRUE (saved.failed());
        EXPECT_TRUE (saved.getErrorMessage().contains (c.reason)) << saved.getErrorMessage();
        EXPECT_EQ (saved.getErrorMessage(), tnmx::UserPresetFolder::nameProblem (c.name));
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (tnmx::UserPresetFolder::nameProblem (juce::String::fromUTF8 ("Tape Echo (2) – ダブ")).isEmpty());

    // Something else where the folder should be.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    const auto refused = processor.saveUserPreset ("Fine Name");
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("cannot be written")) << refused.getErrorMessage();
    EXPECT_EQ (processor.presetDisplayName(), "Wide Stereo Echo");
}

// "<" and ">" go through the factory presets, then the user presets that
// load, in menu order, and around.
TEST_F (UserPresets, SteppingGoesThroughFactoryAndUserPresetsInMenuOrder)
{
    TavrinMorvexProcessor processor;
    for (const auto* name : { "b 10", "a", "b 9" })
        ASSERT_TRUE (processor.saveUserPreset (name).wasOk());
    ASSERT_TRUE (folder.getChildFile ("Broken.tmvpreset").replaceWithText ("x"));

    tnmx::PresetBrowser browser (processor);
    browser.refresh();
    ASSERT_EQ (browser.getUserPresets().size(), 4u);
    EXPECT_EQ (browser.size(), 13);
    // The last one saved is in force.
    EXPECT_EQ (browser.currentPosition(), 10 + 1);
    EXPECT_EQ (processor.presetDisplayName(), "b 9");

    juce::StringArray seen;
    for (int i = 0; i < 14; ++i)
    {
        ASSERT_TRUE (browser.step (+1).wasOk());
        runMessageLoop (processor);
        seen.add (processor.presetDisplayName());
    }
    EXPECT_EQ (seen, juce::StringArray ({ "b 10", "Wide Stereo Echo", "ATMOS Tap Cloud", "Particle Halo", "Rotating Cathedral",
                                          "Up-Down Bounce", "Distant Rain", "Tight Doubler", "Sub Drone Delay", "Quad Orbit",
                                          "7.1.4 Slap Wall", "a", "b 9", "b 10" }));

    ASSERT_TRUE (browser.step (-1).wasOk());
    EXPECT_EQ (processor.presetDisplayName(), "b 9");

    // After edits to a factory preset ("Custom"), the steps start from its program.
    choosePreset (processor, 4);
    setPlain (processor, "dryWet", 10.0f);
    tick (processor);
    ASSERT_EQ (processor.presetDisplayName(), "Custom");
    ASSERT_TRUE (browser.step (-1).wasOk());
    runMessageLoop (processor);
    EXPECT_EQ (processor.presetDisplayName(), "Rotating Cathedral");
}

// With "Presets keep Mix" every kind of preset choice leaves "dryWet" alone,
// and the factory preset stays named: the kept mix is no edit.
TEST_F (UserPresets, KeepMixLeavesTheMixAloneForEveryKindOfPreset)
{
    {
        TavrinMorvexProcessor first;
        EXPECT_FALSE (first.presetsKeepMix());   // off by default
        ASSERT_TRUE (first.setPresetsKeepMix (true));
        setPlain (first, "dryWet", 100.0f);
        ASSERT_TRUE (first.saveUserPreset ("Full Wet").wasOk());
    }
    EXPECT_TRUE (tnmx::Preferences::read (tnmx::UserFolders::preferencesFile()).presetsKeepMix);

    // Read when a processor starts: a later instance keeps the mix too.
    TavrinMorvexProcessor processor;
    ASSERT_TRUE (processor.presetsKeepMix());
    setPlain (processor, "dryWet", 20.0f);
    const auto mix = indexOf (processor, "dryWet");

    struct Choice
    {
        const char* label;
        std::function<void()> choose;
    };
    const Choice choices[] {
        { "factory preset from the menu", [&] { processor.choosePresetFromEditor (3); } },
        { "host program", [&] { processor.setCurrentProgram (8); } },
        { "host automation of preset", [&] { setPlain (processor, "preset", 2.0f); } },
        { "user preset", [&] { ASSERT_TRUE (processor.loadUserPreset (folder.getChildFile ("Full Wet.tmvpreset")).wasOk()); } },
    };
    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.label);
        c.choose();
        runMessageLoop (processor);
        tick (processor);
        tick (processor);
        EXPECT_FLOAT_EQ (processor.rawValue ("dryWet"), 20.0f);
        EXPECT_NE (processor.presetDisplayName(), "Custom");
        EXPECT_FALSE (processor.presetDisplayName().endsWith ("*"));
    }
    EXPECT_EQ (processor.presetDisplayName(), "Full Wet");

    // Switched off, the presets set the mix again (the factory ones as shipped).
    ASSERT_TRUE (processor.setPresetsKeepMix (false));
    processor.choosePresetFromEditor (3);
    runMessageLoop (processor);
    EXPECT_FLOAT_EQ (processor.rawValue ("dryWet"), tnmx::factoryPreset (3).dryWet);
    ASSERT_TRUE (processor.loadUserPreset (folder.getChildFile ("Full Wet.tmvpreset")).wasOk());
    EXPECT_FLOAT_EQ (processor.rawValue ("dryWet"), 100.0f);
    EXPECT_EQ (normalisedValues (processor)[mix], parameter (processor, "dryWet").convertTo0to1 (100.0f));
}

TEST_F (UserPresets, ADamagedPreferencesFileGivesTheDefaults)
{
    const auto file = tnmx::UserFolders::preferencesFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    for (const auto* text : { "", "<MORVEX_PREFERENCES presetsKeepMix=", "<OTHER presetsKeepMix=\"1\"/>" })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (file.replaceWithText (text));
        TavrinMorvexProcessor processor;
        EXPECT_FALSE (processor.presetsKeepMix());
    }
}

} // namespace
