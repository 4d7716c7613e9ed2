#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tnmx
{

inline constexpr int kNumChannels = 12;        ///< channel voices (and channel parameter groups)
inline constexpr int kNumTaps = 16;            ///< tap voices (and tap parameter groups)
inline constexpr int kNumChannelFields = 6;
inline constexpr int kNumTapFields = 10;

/** Kind words of the channel parameters, in field order ("ch3" + "Time"). */
inline constexpr std::array<const char*, kNumChannelFields> kChannelKindNames {
    "Time", "Gain", "Feedback", "Division", "Timing", "Active"
};

/** Kind words of the tap parameters, in field order ("tap3" + "Routing"). */
inline constexpr std::array<const char*, kNumTapFields> kTapKindNames {
    "On", "Routing", "Time", "Division", "Timing", "Gain", "Feedback", "Azimuth", "Elevation", "Distance"
};

/** Field indexes into the channel and tap id rows. */
enum ChannelField { chTime, chGain, chFeedback, chDivision, chTiming, chActive };
enum TapField { tapOn, tapRouting, tapTime, tapDivision, tapTiming, tapGain, tapFeedback, tapAzimuth, tapElevation, tapDistance };

/** The identifiers of every channel and tap parameter, formatted once per process.
    The strings never change after construction, so their c_str() pointers stay
    valid for the life of the process and can be handed out freely. */
struct Tables
{
    std::array<std::array<std::string, kNumChannelFields>, kNumChannels> channelIds;
    std::array<std::array<std::string, kNumTapFields>, kNumTaps> tapIds;
};

/** The process-wide tables, built on first use (thread-safe). Any thread. */
const Tables& tables();

/** Id of channel `channel` (0..11), field `field` (0..5): "ch1Time" .. "ch12Active".
    A channel outside 0..11 gives "". The field is not validated. Any thread. */
const char* channelParamId (int channel, int field);

/** Id of tap `tap` (0..15), field `field` (0..9): "tap1On" .. "tap16Distance".
    Neither index is validated. Any thread. */
inline const char* tapParamId (int tap, int field) { return tables().tapIds[(std::size_t) tap][(std::size_t) field].c_str(); }

} // namespace tnmx
