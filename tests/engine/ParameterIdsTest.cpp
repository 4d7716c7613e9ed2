/*
 * Checks the id strings that channel, tap and field indices turn into, and that they live in one
 * lasting table. Indices start at zero while the ids count from one, so channel 3 reads ch4. An
 * out-of-range channel must give an empty string and not a null pointer, which EXPECT_STREQ tells
 * apart.
 */
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST (ParameterIds, ChannelIdsFollowTheRuleWithOneBasedNumbers)
{
    struct Case
    {
        int channel, field;
        const char* expected;
    };
    const Case cases[] {
        { 0, 0, "ch1Time" },      { 3, 0, "ch4Time" },       { 11, 5, "ch12Active" },
        { 9, 2, "ch10Feedback" }, { 4, 3, "ch5Division" },   { 6, 4, "ch7Timing" },
        { 1, 1, "ch2Gain" },      { 12, 0, "" },             { -1, 0, "" },
        { 1000, 3, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channel) + "/" + std::to_string (c.field));
        EXPECT_STREQ (tnmx::channelParamId (c.channel, c.field), c.expected);
    }
}

TEST (ParameterIds, TapIdsFollowTheRule)
{
    const auto& ids = tnmx::tables().tapIds;
    EXPECT_EQ (ids[15][9], "tap16Distance");
    EXPECT_EQ (ids[0][1], "tap1Routing");
    EXPECT_EQ (ids[2][7], "tap3Azimuth");
    EXPECT_EQ (ids[9][0], "tap10On");

    // The loop takes its suffixes from kTapKindNames, so it would follow a reordered name table;
    // the literals above pin the field order.
    for (int j = 0; j < tnmx::kNumTaps; ++j)
        for (int f = 0; f < tnmx::kNumTapFields; ++f)
            EXPECT_EQ (ids[(std::size_t) j][(std::size_t) f],
                       "tap" + std::to_string (j + 1) + tnmx::kTapKindNames[(std::size_t) f]);
}

TEST (ParameterIds, TablesAreBuiltOnceAndTheirStringsStayPut)
{
    // The audio thread keeps these pointers; a second call must hand out the same storage.
    const char* first = tnmx::channelParamId (5, 1);
    const char* tap = tnmx::tapParamId (7, 8);
    EXPECT_EQ (&tnmx::tables(), &tnmx::tables());
    // EXPECT_EQ on two const char* compares addresses, so equal text in another buffer would fail.
    EXPECT_EQ (first, tnmx::channelParamId (5, 1));
    EXPECT_EQ (tap, tnmx::tables().tapIds[7][8].c_str());
    EXPECT_STREQ (tap, "tap8Elevation");
}

} // namespace
