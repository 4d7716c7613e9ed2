// The Standalone's memory of the headphone preview's switch, through the
// code its application runs: a settings file (a temporary one) and real
// processors, one per start.

#include "PluginProcessor.h"
#include "presets/StandaloneHeadphones.h"
#include "support/HostSession.h"
#include "support/UserData.h"

#include <gtest/gtest.h>

namespace
{

class StandaloneHeadphonesTest : public ::testing::Test
{
protected:
    tnmx::test::ScopedUserData userData;
    const juce::File file = userData.getRoot().getChildFile ("Tavrin Morvex.settings");

    /** The settings file as the Standalone opens it at a start. */
    std::unique_ptr<juce::PropertiesFile> openSettings() const
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1; // only explicit saves, so that what is on disk is what was saved
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    /** One start of the Standalone: a processor restored from `savedState`
        (when given) as the window restores it, then the memory. Returns the
        processor's switch once the memory has given it the remembered one. */
    bool start (const juce::MemoryBlock* savedState, std::unique_ptr<TavrinMorvexProcessor>& processor,
                std::unique_ptr<juce::PropertiesFile>& settings, std::unique_ptr<tnmx::StandaloneHeadphones>& memory)
    {
        memory.reset();
        processor = std::make_unique<TavrinMorvexProcessor>();
        if (savedState != nullptr)
            processor->setStateInformation (savedState->getData(), (int) savedState->getSize());
        settings = openSettings();
        auto* p = processor.get();
        memory = std::make_unique<tnmx::StandaloneHeadphones> (*settings, [p] { return p; });
        return processor->isHeadphonePreviewOn();
    }
};

TEST_F (StandaloneHeadphonesTest, TheSwitchLeftOnOrOffIsTheSwitchAtTheNextStart)
{
    std::unique_ptr<TavrinMorvexProcessor> processor;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<tnmx::StandaloneHeadphones> memory;

    // A first start: nothing remembered, off.
    EXPECT_FALSE (start (nullptr, processor, settings, memory));

    for (const bool on : { true, false, true })
    {
        SCOPED_TRACE (on ? "left on" : "left off");
        processor->setHeadphonePreview (on);
        ASSERT_TRUE (memory->rememberSwitch());
        // Written at once, not at the end of the session (which a crash never reaches).
        EXPECT_EQ (juce::PropertiesFile (file, {}).getBoolValue (tnmx::StandaloneHeadphones::kKey, ! on), on);
        EXPECT_EQ (start (nullptr, processor, settings, memory), on);
    }

    // The remembered switch wins over the plug-in state the window restored
    // before (one saved at an earlier close, with the other switch).
    TavrinMorvexProcessor other;
    other.setHeadphonePreview (false);
    const auto savedOff = tnmx::test::saveState (other);
    EXPECT_TRUE (start (&savedOff, processor, settings, memory));

    // Settings that remember nothing leave the restored state's switch.
    memory.reset();
    settings.reset();
    ASSERT_TRUE (file.deleteFile());
    other.setHeadphonePreview (true);
    const auto savedOn = tnmx::test::saveState (other);
    EXPECT_TRUE (start (&savedOn, processor, settings, memory));
    EXPECT_FALSE (start (&savedOff, processor, settings, memory));

    // Without a processor (between the window's re-creations) nothing is written.
    memory.reset();
    auto empty = std::make_unique<tnmx::StandaloneHeadphones> (*settings, [] { return (TavrinMorvexProcessor*) nullptr; });
    EXPECT_TRUE (empty->rememberSwitch());
    EXPECT_FALSE (settings->containsKey (tnmx::StandaloneHeadphones::kKey));
}

} // namespace
