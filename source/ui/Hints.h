#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tnui
{

/** One row of the control guide: a hint id and its English and Japanese
    texts (UTF-8). */
struct HintText
{
    const char* id;
    const char* english;
    const char* japanese;
};

/** One row of a kind table: a parameter kind word and the texts that follow
    "CH3" or "TAP5" (each starts with a blank). */
struct HintKind
{
    const char* kind;
    const char* english;
    const char* japanese;
};

/** The texts of the editor's global controls and actions, by hint id. */
extern const std::array<HintText, 45> kMorvexHints;

/** The suffixes of the channel parameters ("ch3Time") and the tap parameters
    ("tap5On"), by kind word. */
extern const std::array<HintKind, 6> kChannelHintKinds;
extern const std::array<HintKind, 10> kTapHintKinds;

/** The guide texts of hint id `id`. An exact row of kMorvexHints comes first;
    then "ch" + 1..12 + a channel kind, then "tap" + 1..16 + a tap kind (kinds
    compared without regard to case). True with both texts set when the id is
    known; false with both left untouched otherwise. Any thread. */
bool hintFor (const juce::String& id, juce::String& english, juce::String& japanese);

/** The guide language shared by every editor of the process (true: Japanese).
    Not saved with any state. Message thread. */
bool& guideJapanese();

} // namespace tnui
