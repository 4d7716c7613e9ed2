#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tnmx
{

/** Number of automatable parameters, in host index order. */
inline constexpr int kNumParameters = 263;

/** Every parameter and group of the plug-in in registration order, which is
    the host's parameter index order. Message thread (the processor's
    constructor). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The factory preset names followed by "Custom" (index 10). */
juce::StringArray presetChoices();

/** "All", "Front", "Surround", "Height", "CH1" .. "CH12". */
juce::StringArray routingChoices();

/** "1/1" .. "1/64". */
juce::StringArray divisionChoices();

/** The unit parser shared by every unit-formatted parameter: accepts a decimal
    comma and one unit suffix ("khz" scales by 1000; "hz", "ms", "db", "deg",
    "%", "s" are only removed), then reads the leading number. Empty, unreadable
    or non-finite text reads as 0, and so does a number whose exponent is longer
    than the framework's reader can take (see readLeadingDecimal). The result
    is not clamped. Any thread. */
float parseUnitText (const juce::String& text);

/** Text of a level in dB: "-inf" at or below -99 dB, else one decimal ("-6.0"). */
juce::String levelToText (float valueDb);

/** Reads a typed level: the leading number of the text ("-inf" gives -inf,
    which the range limits to its low end). Text that reads as NaN gives -100
    (silence), so a NaN can never be stored in a level; text that is no number,
    or a number whose exponent is too long to read, gives 0. Any thread. */
float levelFromText (const juce::String& text);

} // namespace tnmx
