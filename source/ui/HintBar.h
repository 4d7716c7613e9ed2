#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnui
{

/** The control-guide strip at the bottom of the page: the text of the
    control under the mouse (or an idle text) in English or Japanese, and the
    language and guide buttons at its right end. With the guide off it shows
    a fixed sentence saying how to turn it back on. The editor fills in the
    texts and reacts to the buttons. Message thread. */
class HintBar : public juce::Component
{
public:
    HintBar();
    ~HintBar() override;

    /** The sentence shown while the guide is off, in the given language. */
    static juce::String guideOffText (bool inJapanese);

    /** The language button: flips the language, writes it to the
        process-wide flag, shows "JP" or "EN" and runs onChange. */
    void switchLanguage();

    /** The guide button: turns the guide on or off, shows "GUIDE ON" or
        "GUIDE OFF" and runs onChange. */
    void switchGuide();

    /** What the bar shows now: the current hint or the idle text when the guide
        is on, the guide-off sentence when it is off. */
    juce::String currentText() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    juce::String hintEnglish, hintJapanese;  ///< texts of the current hint, empty when none
    juce::String idleEnglish, idleJapanese;  ///< shown while there is no hint
    bool japanese = false;                   ///< starts from tnui::guideJapanese()
    bool guideOn = true;
    juce::TextButton languageButton { "EN" };
    juce::TextButton guideButton { "GUIDE ON" };
    std::function<void()> onChange;          ///< run after a language or guide change

    /** Width kept free for the two buttons at the right end. */
    static constexpr int kButtonsWidth = 172;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HintBar)
};

} // namespace tnui
