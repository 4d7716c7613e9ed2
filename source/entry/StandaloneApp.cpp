// The Standalone's application: the framework's own (its window, device
// settings and saved plug-in state) with the headphone preview's switch
// remembered beside them, but for the settings file it keeps in
// ~/.config/<name>.settings, which is checked before anything reads it. The
// framework would read that file with an XML reader that does not survive
// every text, decode the saved state's "size.base64" block allocating
// whatever size it claims (a negative one threw std::bad_alloc at every
// start, before any window), and parse every value that looks like XML; a
// file that cannot be read safely is moved aside, and a value that cannot
// goes, so the Standalone starts with defaults whatever the file holds.
// Compiled into the Standalone only, which is built with
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP.

#include "PluginProcessor.h"
#include "XmlScreen.h"
#include "presets/StandaloneHeadphones.h"

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
/** PROPERTIES, VALUE, the device set-up a value holds (DEVICESETUP) and its
    MIDI inputs: the settings file's deepest element. */
constexpr int kSettingsDepth = 4;
/** A value is written into its VALUE element when it reads as XML, so it
    may nest two levels, as the device set-up does. */
constexpr int kValueDepth = 2;
/** Many times what the file holds (a saved state of some 35 KB and the
    device set-up). */
constexpr juce::int64 kMaxSettingsBytes = 16 << 20;

/** True for the framework's "size.base64" memory block with a size (decimal
    digits, no more than nine) that is positive and no larger than its
    characters can carry: the holder allocates that size before decoding. */
bool isSoundMemoryBlock (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');
    if (dot < 1 || dot > 9 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;
    const auto size = (juce::int64) text.substring (0, dot).getLargeIntValue();
    const auto capacity = ((juce::int64) (text.length() - dot - 1) * 6 + 7) / 8;
    return size > 0 && size <= capacity;
}

/** The settings file as the framework may read it: moved aside (beside it,
    as "<name>.settings.damaged") when it is larger than kMaxSettingsBytes or
    is not a text its XML reader survives. False when such a file is still
    there (it could not be moved or removed): then no settings are used. */
bool setAsideIfUnreadable (const juce::File& file)
{
    if (! file.existsAsFile())
        return true; // nothing, or a folder, which the framework reads nothing from

    bool readable = file.getSize() <= kMaxSettingsBytes;
    if (readable && file.getSize() > 0)
    {
        juce::MemoryBlock bytes;
        readable = file.loadFileAsData (bytes) && bytes.getSize() <= (size_t) kMaxSettingsBytes
                   && tnmx::isSafeXml (static_cast<const char*> (bytes.getData()), (int) bytes.getSize(), kSettingsDepth);
    }
    if (readable)
        return true;

    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    return file.moveFileTo (aside) || file.deleteFile();
}

/** Drops every value the holder or the next save could not read safely: the
    saved plug-in state when its block is not sound, and any value that looks
    like XML (the device set-up) but is not a text the XML reader survives. */
void dropUnreadableValues (juce::PropertiesFile& settings)
{
    const auto& all = settings.getAllProperties();
    juce::StringArray unreadable;
    for (int i = 0; i < all.size(); ++i)
    {
        const auto key = all.getAllKeys()[i];
        const auto value = all.getAllValues()[i];
        const bool xml = value.trimStart().startsWithChar ('<');
        if ((xml && ! tnmx::isSafeXml (value.toRawUTF8(), (int) value.getNumBytesAsUTF8(), kValueDepth))
            || (key == "filterState" && ! isSoundMemoryBlock (value)))
            unreadable.add (key);
    }
    for (const auto& key : unreadable)
        settings.removeValue (key);
}

//==============================================================================
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    //==============================================================================
    void initialise (const juce::String&) override
    {
        // The user's settings fall back on the common ones (on Linux the same
        // file): both are checked before either is opened.
        auto common = options;
        common.commonToAllUsers = true;
        juce::PropertiesFile* settings = nullptr;
        if (setAsideIfUnreadable (options.getDefaultFile()) && setAsideIfUnreadable (common.getDefaultFile()))
        {
            settings = appProperties.getUserSettings();
            for (auto* file : { settings, appProperties.getCommonSettings (false) })
                if (file != nullptr)
                    dropUnreadableValues (*file);
        }

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);
        mainWindow->setVisible (true);

        // The headphone preview's switch as the user last left it, kept
        // apart from the plug-in state (and after it, which the window has
        // restored by now).
        if (settings != nullptr)
            headphones = std::make_unique<tnmx::StandaloneHeadphones> (*settings, [this]
            {
                return mainWindow != nullptr ? dynamic_cast<TavrinMorvexProcessor*> (mainWindow->getAudioProcessor()) : nullptr;
            });
    }

    void shutdown() override
    {
        if (headphones != nullptr)
            headphones->rememberSwitch();
        headphones = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::PropertiesFile::Options options;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<tnmx::StandaloneHeadphones> headphones;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
