/*
 * Builds the preset popup from the processor's state, shows it without blocking, and turns the id
 * of the chosen item back into an action. Ids carry the link between the two halves: a factory or
 * user preset's id is a base plus its index, and the index is recovered by subtraction. Save,
 * rename and delete go on through one shared prompt, whose callbacks return true when the matter
 * is done and false after setting a problem or asking a further question. Results are told in the
 * hint bar, and the preset box takes its text from the processor again after each action.
 */
#include "editor/PluginEditor.h"

#include "PluginProcessor.h"
#include "presets/UserFolders.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

// The preset menu of the top bar: the factory presets, the user's own, what
// is done with them, the "<" and ">" steps and the questions the menu asks.

namespace
{
// Used for the unreadable items and as the menu's standard height, so both kinds of row match.
constexpr int kItemHeight = 22;

/** A file of the preset folder that cannot be loaded: its name greyed, the
    reason in its tooltip (and in the hint bar if it is chosen anyway). */
class UnreadablePresetItem : public juce::PopupMenu::CustomComponent,
                             public juce::SettableTooltipClient
{
public:
    // The true given to the base class lets a click choose the item by itself; otherwise the
    // component would have to trigger it.
    UnreadablePresetItem (const juce::String& presetName, const juce::String& problem)
        : juce::PopupMenu::CustomComponent (true), name (presetName)
    {
        setTooltip ("Cannot be loaded: " + problem);
    }

    void getIdealSize (int& width, int& height) override
    {
        const auto font = tnui::Fonts::get().sans (14.5f, false, 0.0f);
        // Measured with the font that paint uses. The extra 50 holds the margins: in a row 22 high
        // the text starts at 4 + round (20 / 1.3) = 19 and leaves 6 at the right, so 25 are to
        // spare.
        width = font.getStringWidth (label()) + 50;
        height = kItemHeight;
    }

    void paint (juce::Graphics& g) override
    {
        if (isItemHighlighted())
            g.fillAll (tnui::Colours::hair);
        g.setColour (tnui::Colours::mute.withAlpha (0.55f));
        g.setFont (tnui::Fonts::get().sans (14.5f, false, 0.0f));
        // The text starts where the other items' texts do, after the room
        // the framework keeps for a tick.
        const int textLeft = 4 + juce::roundToInt ((float) (getHeight() - 2) / 1.3f);
        g.drawText (label(), getLocalBounds().withTrimmedLeft (textLeft).withTrimmedRight (6), juce::Justification::centredLeft, true);
    }

private:
    juce::String label() const { return name + "  (unreadable)"; }
    juce::String name;
};

// The curly quotes are not ASCII, so they go through fromUTF8; juce::String's plain constructor
// expects ASCII.
juce::String quoted (const juce::String& name) { return juce::String::fromUTF8 ("\u201c") + name + juce::String::fromUTF8 ("\u201d"); }
} // namespace

//==============================================================================
void TavrinMorvexEditor::showPresetName()
{
    const auto name = processor.presetDisplayName();
    // Writes only a changed name, and without notification, so that the box's listeners don't take
    // the update for a choice by the user.
    if (presetBox.getText() != name)
        presetBox.setText (name, juce::dontSendNotification);
}

juce::PopupMenu TavrinMorvexEditor::presetMenu()
{
    // Comes before the list is read, because the user ids given out below are positions in that
    // list.
    presetBrowser->refresh();
    const auto loaded = processor.getLoadedPreset();
    const int preset = (int) processor.rawValue ("preset");

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory presets");
    // The preset parameter has a value even while a user preset is loaded, so a factory item is
    // ticked only if none is; otherwise two items could carry the tick.
    for (int i = 0; i < tnmx::kNumFactoryPresets; ++i)
        menu.addItem (kFactoryItem + i, tnmx::factoryPresetName (i), true, ! loaded.isSet() && preset == i);

    menu.addSectionHeader ("Your presets");
    const auto& presets = presetBrowser->getUserPresets();
    // A disabled line that cannot be chosen. Its id lies just below the user range, so it never
    // stands for an index.
    if (presets.empty())
        menu.addItem (kUserItem - 1, "None yet: Save preset... keeps the current setting", false, false);
    for (size_t k = 0; k < presets.size(); ++k)
    {
        const auto& entry = presets[k];
        if (entry.isReadable())
        {
            menu.addItem (kUserItem + (int) k, entry.name, true, loaded.isSet() && loaded.getName() == entry.name);
        }
        else
        {
            // Left enabled on purpose: choosing it goes through the normal load, which fails and
            // puts the reason in the hint bar. The item's counted pointer takes ownership of the
            // new component.
            juce::PopupMenu::Item item;
            item.itemID = kUserItem + (int) k;
            item.text = entry.name;
            item.customComponent = new UnreadablePresetItem (entry.name, entry.problem);
            menu.addItem (std::move (item));
        }
    }

    menu.addSeparator();
    menu.addItem (kSaveItem, juce::String::fromUTF8 ("Save preset\u2026"));
    // Rename and Delete act on the loaded preset, not on a highlighted one, so both are greyed
    // when none is loaded.
    menu.addItem (kRenameItem, juce::String::fromUTF8 ("Rename\u2026"), loaded.isSet());
    menu.addItem (kDeleteItem, "Delete", loaded.isSet());
    menu.addItem (kShowFolderItem, "Show preset folder");
    menu.addSeparator();
    menu.addItem (kKeepMixItem, "Presets keep Mix", true, processor.presetsKeepMix());
    return menu;
}

void TavrinMorvexEditor::showPresetMenu()
{
    auto menu = presetMenu();
    menu.setLookAndFeel (&lookAndFeel);

    // The menu is a window of its own, out of the reach of the editor's tips.
    menuTooltips = std::make_unique<juce::TooltipWindow> (nullptr, 250);
    // The window has no parent component and so sits on the desktop, where it does not inherit the
    // editor's look.
    menuTooltips->setLookAndFeel (&lookAndFeel);

    // The item to scroll to: with factory preset 3 in use it is kFactoryItem + 3. Zero names no
    // item, which is the case for a loaded user preset.
    const int ticked = processor.getLoadedPreset().isSet() ? 0 : kFactoryItem + (int) processor.rawValue ("preset");
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetBox)
                            .withMinimumWidth (presetBox.getWidth() + 2 * tnui::TopBar::kStepButtonWidth)
                            .withItemThatMustBeVisible (ticked)
                            .withMaximumNumColumns (1)
                            .withStandardItemHeight (kItemHeight),
                        [safe = juce::Component::SafePointer<TavrinMorvexEditor> (this)] (int result)
                        {
                            // The answer arrives later, and the host may have closed the editor
                            // meanwhile; the safe pointer is then null and nothing may be touched.
                            if (safe == nullptr)
                                return;
                            safe->menuTooltips.reset();
                            // Tells the box that its popup is over; it would otherwise still count
                            // it as open and ignore the next click.
                            safe->presetBox.hidePopup();
                            // A dismissed menu gives 0, which matches no item, so only the name is
                            // shown again.
                            safe->presetMenuChosen (result);
                        });
}

void TavrinMorvexEditor::presetMenuChosen (int itemId)
{
    if (itemId >= kFactoryItem && itemId < kFactoryItem + tnmx::kNumFactoryPresets)
    {
        presetBrowser->choose (itemId - kFactoryItem);
    }
    else if (itemId >= kUserItem && itemId < kSaveItem)
    {
        // The list is read again now, not kept from when the menu was built, so the index is
        // checked against its present size.
        const auto& presets = presetBrowser->getUserPresets();
        const auto k = (size_t) (itemId - kUserItem);
        if (k < presets.size())
        {
            const auto loaded = processor.loadUserPreset (presets[k].file);
            if (loaded.failed())
                showNotice ("Cannot load " + quoted (presets[k].name) + ": " + loaded.getErrorMessage(),
                            quoted (presets[k].name) + juce::String::fromUTF8 (" は読み込めません：") + loaded.getErrorMessage());
        }
    }
    else if (itemId == kSaveItem)
        askToSavePreset();
    else if (itemId == kRenameItem)
        askToRenamePreset();
    else if (itemId == kDeleteItem)
        askToDeletePreset();
    else if (itemId == kShowFolderItem)
    {
        // createDirectory also succeeds when the folder is already there, so the first use and
        // later ones take the same path. revealFolder may be empty and is tested before the call.
        const auto folder = processor.userPresetFolder().getFolder();
        if (! folder.createDirectory())
            showNotice ("The preset folder cannot be made: " + folder.getFullPathName(),
                        juce::String::fromUTF8 ("プリセットフォルダを作れません：") + folder.getFullPathName());
        else if (revealFolder)
            revealFolder (folder);
    }
    else if (itemId == kKeepMixItem)
    {
        // The new setting is the opposite of the processor's present one. A false return still
        // leaves it in force here, which is why the notice speaks only of saving.
        const bool keep = ! processor.presetsKeepMix();
        if (! processor.setPresetsKeepMix (keep))
            showNotice ("The preference holds here but cannot be saved: " + tnmx::UserFolders::preferencesFile().getFullPathName(),
                        juce::String::fromUTF8 ("設定はこのウィンドウでは有効ですが、ファイルに書き込めません：")
                            + tnmx::UserFolders::preferencesFile().getFullPathName());
        else
            showNotice (keep ? "Presets keep Mix: choosing a preset now leaves the Mix knob where it is."
                             : "Presets set Mix again, as each preset has it.",
                        keep ? juce::String::fromUTF8 ("Presets keep Mix：プリセットを選んでも Mix はそのままです。")
                             : juce::String::fromUTF8 ("プリセットが Mix も設定します。"));
    }
    // Runs for every result, also a dismissed menu. The save, rename and delete callbacks call it
    // themselves, once their question is answered.
    showPresetName();
}

void TavrinMorvexEditor::stepPreset (int delta)
{
    const auto stepped = presetBrowser->step (delta);
    // The error comes as a single text, so it serves for both languages.
    if (stepped.failed())
        showNotice (stepped.getErrorMessage(), stepped.getErrorMessage());
    showPresetName();
}

void TavrinMorvexEditor::showNotice (const juce::String& english, const juce::String& japanese)
{
    // The text that follows belongs to no hint id, so the id is cleared along with it.
    currentHintId = {};
    hintBar.hintEnglish = english;
    hintBar.hintJapanese = japanese;
    hintBar.repaint();
}

//==============================================================================
void TavrinMorvexEditor::askToSavePreset()
{
    // Shared by the direct save and the confirmed replacement. The callbacks below hold copies of
    // it, since they run after this function has returned.
    const auto save = [this] (const juce::String& name)
    {
        const auto saved = processor.saveUserPreset (name);
        if (saved.failed())
        {
            prompt.setProblem (saved.getErrorMessage());
            return false;
        }
        showPresetName();
        showNotice ("Saved " + quoted (name) + " in " + processor.userPresetFolder().getFolder().getFullPathName(),
                    quoted (name) + juce::String::fromUTF8 (" をセーブしました：") + processor.userPresetFolder().getFolder().getFullPathName());
        return true;
    };

    const auto loaded = processor.getLoadedPreset();
    // The loaded preset's name is offered first, so saving it again unchanged leads to the replace
    // question. The true goes with a typed answer; the plain confirmations pass false and ignore
    // the string.
    prompt.ask ("Save the current setting as a preset named:", "SAVE", true, loaded.getName(),
                [this, save] (const juce::String& typed)
                {
                    // Trimmed before any use, so " Pad " and "Pad" are checked, looked up and
                    // saved as the same name.
                    const auto name = typed.trim();
                    if (const auto problem = tnmx::UserPresetFolder::nameProblem (name); problem.isNotEmpty())
                    {
                        prompt.setProblem (problem);
                        return false;
                    }
                    if (! processor.userPresetFolder().fileFor (name).existsAsFile())
                        return save (name);

                    // Saving over a preset asks first.
                    prompt.ask ("A preset named " + quoted (name) + " exists. Replace it with the current setting?",
                                "REPLACE", false, {}, [save, name] (const juce::String&) { return save (name); });
                    // False, because the prompt now holds the second question and must stay; the
                    // saving is left to that question's callback.
                    return false;
                });
}

void TavrinMorvexEditor::askToRenamePreset()
{
    // The name is empty when no user preset is loaded, and there is then nothing to rename.
    const auto oldName = processor.getLoadedPreset().getName();
    if (oldName.isEmpty())
        return;

    // The old name is captured by value, so the answer applies to the preset named in the question
    // even if another has been loaded since.
    prompt.ask ("Rename the preset " + quoted (oldName) + " to:", "RENAME", true, oldName,
                [this, oldName] (const juce::String& typed)
                {
                    const auto name = typed.trim();
                    // An unchanged name ends the question without touching the file.
                    if (name == oldName)
                        return true;
                    const auto renamed = processor.userPresetFolder().rename (oldName, name);
                    if (renamed.failed())
                    {
                        prompt.setProblem (renamed.getErrorMessage());
                        return false;
                    }
                    // Told only after the file has its new name; after a failed rename the
                    // processor keeps the old one, which still matches the file.
                    processor.userPresetRenamed (oldName, name);
                    showPresetName();
                    return true;
                });
}

void TavrinMorvexEditor::askToDeletePreset()
{
    const auto name = processor.getLoadedPreset().getName();
    if (name.isEmpty())
        return;

    prompt.ask ("Delete the preset " + quoted (name) + "? Its file goes; the current setting stays.", "DELETE", false, {},
                [this, name] (const juce::String&)
                {
                    // The file goes first; if that fails, the prompt shows why and the processor
                    // still has the preset as loaded.
                    const auto removed = processor.userPresetFolder().remove (name);
                    if (removed.failed())
                    {
                        prompt.setProblem (removed.getErrorMessage());
                        return false;
                    }
                    // The same call as after a rename, with an empty new name because no file is
                    // left to refer to.
                    processor.userPresetRenamed (name, {});
                    showPresetName();
                    return true;
                });
}
