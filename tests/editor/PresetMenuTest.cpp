// The preset menu of the top bar as the user works it: what it lists, each
// item's action, the questions it asks, and the "<" and ">" buttons.

#include "EditorRig.h"

#include "presets/Preferences.h"
#include "support/HostSession.h"
#include "support/UserData.h"

namespace tnmx_test
{
namespace
{

using Editor = TavrinMorvexEditor;
using tnmx::test::setPlain;

struct Listed
{
    int id;
    juce::String text;
    bool enabled, ticked, custom;
};

std::vector<Listed> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Listed> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader)
            continue;
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.customComponent != nullptr });
    }
    return items;
}

const Listed* find (const std::vector<Listed>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

class PresetMenu : public EditorRig
{
protected:
    tnmx::test::ScopedUserData userData;
    juce::File folder = tnmx::UserFolders::presetFolder();

    /** Saves the current setting through the menu's question, as typed. */
    void saveAs (const juce::String& name)
    {
        editor->presetMenuChosen (Editor::kSaveItem);
        ASSERT_TRUE (editor->prompt.isVisible());
        editor->prompt.field.setText (name, false);
        editor->prompt.answerOk();
    }

    int userItem (const juce::String& name)
    {
        const auto items = itemsOf (editor->presetMenu());
        const auto* item = find (items, name);
        return item != nullptr ? item->id : -1;
    }
};

TEST_F (PresetMenu, ListsFactoryAndUserPresetsAndTheActions)
{
    auto& e = openEditor();
    auto items = itemsOf (e.presetMenu());
    // No presets of one's own yet: a greyed line says how to make one.
    ASSERT_EQ (items.size(), 10u + 1 + 5);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (items[(size_t) i].text, tnmx::factoryPresetName (i));
        EXPECT_EQ (items[(size_t) i].ticked, i == 0);
    }
    EXPECT_FALSE (items[10].enabled);
    const char* actions[] { "Save preset\u2026", "Rename\u2026", "Delete", "Show preset folder", "Presets keep Mix" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (items[(size_t) (11 + i)].text, juce::String::fromUTF8 (actions[i]));
    EXPECT_FALSE (find (items, juce::String::fromUTF8 ("Rename\u2026"))->enabled);   // no preset of one's own in force
    EXPECT_FALSE (find (items, "Delete")->enabled);
    EXPECT_FALSE (find (items, "Presets keep Mix")->ticked);

    saveAs ("Zebra");
    saveAs ("alpha");
    ASSERT_TRUE (folder.getChildFile ("Broken.tmvpreset").replaceWithText ("notes"));
    items = itemsOf (e.presetMenu());
    ASSERT_EQ (items.size(), 10u + 3 + 5);
    EXPECT_EQ (items[10].text, "alpha");
    EXPECT_TRUE (items[10].ticked);   // the last one saved is in force
    EXPECT_FALSE (items[0].ticked);
    EXPECT_EQ (items[11].text, "Broken");
    EXPECT_TRUE (items[11].custom);   // greyed, with the reason as its tooltip
    EXPECT_EQ (items[12].text, "Zebra");
    EXPECT_TRUE (find (items, "Delete")->enabled);

    auto menu = e.presetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Broken")
        {
            auto* tip = dynamic_cast<juce::TooltipClient*> (it.getItem().customComponent.get());
            ASSERT_NE (tip, nullptr);
            EXPECT_TRUE (tip->getTooltip().contains ("not a Tavrin Morvex preset")) << tip->getTooltip();
        }
}

TEST_F (PresetMenu, ChoosingAnItemDoesWhatItSays)
{
    auto& e = openEditor();
    setPlain (processor(), "dryWet", 40.0f);
    saveAs ("Mine");
    ASSERT_TRUE (folder.getChildFile ("Broken.tmvpreset").replaceWithText ("notes"));

    // A factory preset, applied as any choice is; the box follows.
    e.presetMenuChosen (Editor::kFactoryItem + 3);
    tnmx::test::runMessageLoop (processor());
    tick();
    EXPECT_EQ (tnmx::test::presetIndex (processor()), 3);
    EXPECT_EQ (e.presetBox.getText(), "Rotating Cathedral");

    // One's own preset.
    e.presetMenuChosen (userItem ("Mine"));
    EXPECT_FLOAT_EQ (processor().rawValue ("dryWet"), 40.0f);
    EXPECT_EQ (e.presetBox.getText(), "Mine");
    setPlain (processor(), "airAmount", 3.0f);
    tick();
    EXPECT_EQ (e.presetBox.getText(), "Mine *");

    // An unreadable file: refused in the hint bar, nothing changed.
    const auto before = tnmx::test::normalisedValues (processor());
    e.presetMenuChosen (userItem ("Broken"));
    EXPECT_EQ (tnmx::test::normalisedValues (processor()), before);
    EXPECT_TRUE (e.hintBar.hintEnglish.startsWith ("Cannot load")) << e.hintBar.hintEnglish;
    EXPECT_TRUE (e.hintBar.hintEnglish.contains ("not a Tavrin Morvex preset")) << e.hintBar.hintEnglish;
    EXPECT_EQ (e.presetBox.getText(), "Mine *");

    // The folder, shown by the system (here: recorded).
    juce::File shown;
    e.revealFolder = [&] (const juce::File& f) { shown = f; };
    e.presetMenuChosen (Editor::kShowFolderItem);
    EXPECT_EQ (shown, folder);

    // The preference, written for the instances to come.
    e.presetMenuChosen (Editor::kKeepMixItem);
    EXPECT_TRUE (processor().presetsKeepMix());
    EXPECT_TRUE (find (itemsOf (e.presetMenu()), "Presets keep Mix")->ticked);
    EXPECT_TRUE (tnmx::Preferences::read (tnmx::UserFolders::preferencesFile()).presetsKeepMix);
    e.presetMenuChosen (Editor::kKeepMixItem);
    EXPECT_FALSE (processor().presetsKeepMix());
}

TEST_F (PresetMenu, SaveRenameAndDeleteAskFirstAndRefuseBadNames)
{
    auto& e = openEditor();
    auto& prompt = e.prompt;

    // A bad name keeps the question open with the reason.
    saveAs ("../escape");
    EXPECT_TRUE (prompt.isVisible());
    EXPECT_TRUE (prompt.getProblem().contains ("/")) << prompt.getProblem();
    prompt.field.setText ("Hall", false);
    prompt.answerOk();
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_TRUE (folder.getChildFile ("Hall.tmvpreset").existsAsFile());
    EXPECT_EQ (e.presetBox.getText(), "Hall");

    // Saving over it asks; CANCEL leaves the file as it was.
    setPlain (processor(), "roomSize", 40.0f);
    juce::MemoryBlock first;
    ASSERT_TRUE (folder.getChildFile ("Hall.tmvpreset").loadFileAsData (first));
    saveAs ("Hall");
    ASSERT_TRUE (prompt.isVisible());
    EXPECT_TRUE (prompt.getQuestion().contains ("exists")) << prompt.getQuestion();
    prompt.dismiss();
    juce::MemoryBlock after;
    ASSERT_TRUE (folder.getChildFile ("Hall.tmvpreset").loadFileAsData (after));
    EXPECT_EQ (after, first);
    // ... and REPLACE writes it.
    saveAs ("Hall");
    prompt.answerOk();
    EXPECT_FALSE (prompt.isVisible());
    ASSERT_TRUE (folder.getChildFile ("Hall.tmvpreset").loadFileAsData (after));
    EXPECT_NE (after, first);
    EXPECT_EQ (e.presetBox.getText(), "Hall");

    // Rename the preset in force.
    e.presetMenuChosen (Editor::kRenameItem);
    ASSERT_TRUE (prompt.isVisible());
    EXPECT_EQ (prompt.field.getText(), "Hall");
    prompt.field.setText ("Big Hall", false);
    prompt.answerOk();
    EXPECT_FALSE (folder.getChildFile ("Hall.tmvpreset").exists());
    EXPECT_TRUE (folder.getChildFile ("Big Hall.tmvpreset").existsAsFile());
    EXPECT_EQ (e.presetBox.getText(), "Big Hall");

    // Delete asks, then the file goes and the box says what is left.
    e.presetMenuChosen (Editor::kDeleteItem);
    ASSERT_TRUE (prompt.isVisible());
    EXPECT_TRUE (prompt.getQuestion().contains ("Big Hall"));
    prompt.answerOk();
    EXPECT_FALSE (folder.getChildFile ("Big Hall.tmvpreset").exists());
    EXPECT_EQ (e.presetBox.getText(), "Wide Stereo Echo");   // "preset" as it was: Room Size is untracked

    // A folder that cannot be written says so, and the question stays.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder goes"));
    saveAs ("Anything");
    EXPECT_TRUE (prompt.isVisible());
    EXPECT_TRUE (prompt.getProblem().contains ("cannot be written")) << prompt.getProblem();
    prompt.dismiss();
}

TEST_F (PresetMenu, TheStepButtonsGoThroughTheMenuOrder)
{
    auto& e = openEditor();
    saveAs ("Mine");
    // From one's own preset, the last in the order, ">" wraps to the first factory preset.
    e.topBar.nextPresetButton.onClick();
    tnmx::test::runMessageLoop (processor());
    tick();
    EXPECT_EQ (e.presetBox.getText(), "Wide Stereo Echo");
    e.topBar.previousPresetButton.onClick();
    tick();
    EXPECT_EQ (e.presetBox.getText(), "Mine");
    e.topBar.previousPresetButton.onClick();
    tnmx::test::runMessageLoop (processor());
    tick();
    EXPECT_EQ (e.presetBox.getText(), "7.1.4 Slap Wall");
    EXPECT_EQ (processor().getCurrentProgram(), 9);
}

// The top bar and the save question, headless, for people to look at.
TEST_F (PresetMenu, Snapshots)
{
    auto& e = openEditor();
    saveAs ("Dub Hall");
    setPlain (processor(), "airAmount", 12.0f);
    tick();
    const auto bar = e.topBar.getBounds().expanded (8);
    tnui::test::savePng (e.scrollHost.scrollPage.createComponentSnapshot (bar), "top-bar-presets");

    e.presetMenuChosen (Editor::kSaveItem);
    e.prompt.field.setText ("Dub Hall", false);
    e.prompt.answerOk();   // the name is taken: replace it?
    tick();
    tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-preset-replace");
    e.prompt.dismiss();
    e.presetMenuChosen (Editor::kSaveItem);
    e.prompt.field.setText (".hidden", false);
    e.prompt.answerOk();
    tnui::test::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-preset-save");
}

} // namespace
} // namespace tnmx_test
