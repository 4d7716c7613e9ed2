/*
 * Checks the channel tables: labels, groups, loudspeaker directions, channel counts and layout
 * names. The first test walks kRows and puts the same layout and index to channelName and
 * describeChannel, so both lookups are held to one expected row. The second compares the 7.1
 * family with itself, which ties together indices that kRows lists for only some of its layouts.
 * Unknown layouts and indices are asked as well, because they must give a neutral answer.
 */
#include "engine/ChannelLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{

using tnmx::Layout;

// One lookup and its whole expected answer. Outside the tables that answer is an empty label,
// group Front, directional and 0 degrees, so only the label tells it from a real centre channel.
struct Row
{
    Layout layout;
    int index;
    const char* label;
    int group;
    bool directional;
    // In degrees: negative azimuth is left, positive right, 0 straight ahead. Ls at -110 is thus
    // on the left, slightly behind the listener.
    float azimuth, elevation;
};

// Every row of every layout, plus the answers outside the tables.
const Row kRows[] {
    { Layout::Mono, 0, "M", tnmx::Front, true, 0, 0 },
    { Layout::Mono, 1, "", tnmx::Front, true, 0, 0 },

    { Layout::Stereo, 0, "L", tnmx::Front, true, -30, 0 },
    { Layout::Stereo, 1, "R", tnmx::Front, true, 30, 0 },
    { Layout::Stereo, 2, "", tnmx::Front, true, 0, 0 },

    { Layout::Surround51, 0, "L", tnmx::Front, true, -30, 0 },
    { Layout::Surround51, 1, "R", tnmx::Front, true, 30, 0 },
    { Layout::Surround51, 2, "C", tnmx::Front, true, 0, 0 },
    { Layout::Surround51, 3, "LFE", tnmx::Lfe, false, 0, 0 },
    { Layout::Surround51, 4, "Ls", tnmx::Side, true, -110, 0 },
    { Layout::Surround51, 5, "Rs", tnmx::Side, true, 110, 0 },
    { Layout::Surround51, 6, "", tnmx::Front, true, 0, 0 },

    { Layout::Surround71, 3, "LFE", tnmx::Lfe, false, 0, 0 },
    { Layout::Surround71, 4, "Lss", tnmx::Side, true, -100, 0 },
    { Layout::Surround71, 5, "Rss", tnmx::Side, true, 100, 0 },
    { Layout::Surround71, 6, "Lrs", tnmx::Rear, true, -150, 0 },
    { Layout::Surround71, 7, "Rrs", tnmx::Rear, true, 150, 0 },
    { Layout::Surround71, 8, "", tnmx::Front, true, 0, 0 },

    { Layout::Surround712, 2, "C", tnmx::Front, true, 0, 0 },
    { Layout::Surround712, 7, "Rrs", tnmx::Rear, true, 150, 0 },
    { Layout::Surround712, 8, "Lts", tnmx::Height, true, -90, 45 },
    { Layout::Surround712, 9, "Rts", tnmx::Height, true, 90, 45 },
    { Layout::Surround712, 10, "", tnmx::Front, true, 0, 0 },

    { Layout::Surround714, 0, "L", tnmx::Front, true, -30, 0 },
    { Layout::Surround714, 3, "LFE", tnmx::Lfe, false, 0, 0 },
    { Layout::Surround714, 5, "Rss", tnmx::Side, true, 100, 0 },
    { Layout::Surround714, 6, "Lrs", tnmx::Rear, true, -150, 0 },
    { Layout::Surround714, 8, "Ltf", tnmx::Height, true, -45, 45 },
    { Layout::Surround714, 9, "Rtf", tnmx::Height, true, 45, 45 },
    { Layout::Surround714, 10, "Ltr", tnmx::Height, true, -135, 45 },
    { Layout::Surround714, 11, "Rtr", tnmx::Height, true, 135, 45 },
    { Layout::Surround714, 12, "", tnmx::Front, true, 0, 0 },
    { Layout::Surround714, -1, "", tnmx::Front, true, 0, 0 },

    { (Layout) 6, 0, "", tnmx::Front, true, 0, 0 },
    { (Layout) -1, 1, "", tnmx::Front, true, 0, 0 },
};

TEST (ChannelLayout, TablesGiveLabelGroupAndDirection)
{
    for (const auto& r : kRows)
    {
        SCOPED_TRACE ("layout " + std::to_string ((int) r.layout) + " index " + std::to_string (r.index));
        // Compares characters, not pointers. A null name would not match "", so an unknown channel
        // has to return a real empty string.
        EXPECT_STREQ (tnmx::channelName (r.layout, r.index), r.label);

        const auto info = tnmx::describeChannel (r.layout, r.index);
        EXPECT_EQ (info.group, r.group);
        EXPECT_EQ (info.directional, r.directional);
        EXPECT_FLOAT_EQ (info.azimuthDeg, r.azimuth);
        EXPECT_FLOAT_EQ (info.elevationDeg, r.elevation);
    }
}

TEST (ChannelLayout, SevenOneFamilySharesItsFirstEightRows)
{
    // Index 0, for example, is in kRows for 7.1.4 only; through this comparison its label and
    // azimuth hold for 7.1 and 7.1.2 too.
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        for (auto other : { Layout::Surround712, Layout::Surround714 })
        {
            EXPECT_STREQ (tnmx::channelName (Layout::Surround71, i), tnmx::channelName (other, i));
            EXPECT_EQ (tnmx::describeChannel (Layout::Surround71, i).azimuthDeg, tnmx::describeChannel (other, i).azimuthDeg);
        }
    }
    EXPECT_EQ (tnmx::channelCount (Layout::Surround71), 8);
    EXPECT_EQ (tnmx::channelCount (Layout::Surround714), 12);
    EXPECT_EQ (tnmx::channelCount ((Layout) 9), 0);
}

TEST (ChannelLayout, LayoutNames)
{
    // Plain ints, so that 6 and -1 can be cast to a Layout that has no name. The list also pins
    // the number behind each layout.
    const std::pair<int, const char*> names[] = { { 0, "mono" }, { 1, "stereo" }, { 2, "5.1" }, { 3, "7.1" },
                                                  { 4, "7.1.2" }, { 5, "7.1.4" }, { 6, "" }, { -1, "" } };
    for (const auto& [layout, name] : names)
        EXPECT_STREQ (tnmx::layoutName ((Layout) layout), name) << layout;
}

} // namespace
