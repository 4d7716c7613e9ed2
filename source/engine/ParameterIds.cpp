/*
 * Formats the channel and tap parameter ids into one table on first use and hands out pointers
 * into its strings.
 */
#include "engine/ParameterIds.h"

namespace tnmx
{

namespace
{
    Tables buildTables()
    {
        Tables t;
        // Indexes count from 0 but the ids from 1: channel 2, field 0 gives "ch3Time". Kind words
        // and field enums must keep the same order.
        for (int c = 0; c < kNumChannels; ++c)
            for (int f = 0; f < kNumChannelFields; ++f)
                t.channelIds[(std::size_t) c][(std::size_t) f] = "ch" + std::to_string (c + 1) + kChannelKindNames[(std::size_t) f];

        for (int j = 0; j < kNumTaps; ++j)
            for (int f = 0; f < kNumTapFields; ++f)
                t.tapIds[(std::size_t) j][(std::size_t) f] = "tap" + std::to_string (j + 1) + kTapKindNames[(std::size_t) f];
        return t;
    }
} // namespace

const Tables& tables()
{
    static const Tables instance = buildTables();
    return instance;
}

const char* channelParamId (int channel, int field)
{
    if (channel < 0 || channel >= kNumChannels)
        return "";
    return tables().channelIds[(std::size_t) channel][(std::size_t) field].c_str();
}

} // namespace tnmx
