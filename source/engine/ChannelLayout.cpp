#include "engine/ChannelLayout.h"

#include <array>
#include <cstddef>

namespace tnmx
{

namespace
{
    struct Row
    {
        const char* label;
        ChannelInfo info;
    };

    constexpr ChannelInfo speaker (ChannelGroup group, float azimuthDeg, float elevationDeg = 0.0f)
    {
        return { group, true, azimuthDeg, elevationDeg };
    }

    constexpr ChannelInfo kLfeInfo { Lfe, false, 0.0f, 0.0f };

    constexpr std::array<Row, 1> kMono { { { "M", speaker (Front, 0.0f) } } };

    constexpr std::array<Row, 2> kStereo { {
        { "L", speaker (Front, -30.0f) },
        { "R", speaker (Front, 30.0f) },
    } };

    // The side pair sits at +-110 in 5.1 but at +-100 in the 7.1 family.
    constexpr std::array<Row, 6> k51 { {
        { "L", speaker (Front, -30.0f) },
        { "R", speaker (Front, 30.0f) },
        { "C", speaker (Front, 0.0f) },
        { "LFE", kLfeInfo },
        { "Ls", speaker (Side, -110.0f) },
        { "Rs", speaker (Side, 110.0f) },
    } };

    constexpr std::array<Row, 10> k712 { {
        { "L", speaker (Front, -30.0f) },
        { "R", speaker (Front, 30.0f) },
        { "C", speaker (Front, 0.0f) },
        { "LFE", kLfeInfo },
        { "Lss", speaker (Side, -100.0f) },
        { "Rss", speaker (Side, 100.0f) },
        { "Lrs", speaker (Rear, -150.0f) },
        { "Rrs", speaker (Rear, 150.0f) },
        { "Lts", speaker (Height, -90.0f, 45.0f) },
        { "Rts", speaker (Height, 90.0f, 45.0f) },
    } };

    constexpr std::array<Row, 12> k714 { {
        { "L", speaker (Front, -30.0f) },
        { "R", speaker (Front, 30.0f) },
        { "C", speaker (Front, 0.0f) },
        { "LFE", kLfeInfo },
        { "Lss", speaker (Side, -100.0f) },
        { "Rss", speaker (Side, 100.0f) },
        { "Lrs", speaker (Rear, -150.0f) },
        { "Rrs", speaker (Rear, 150.0f) },
        { "Ltf", speaker (Height, -45.0f, 45.0f) },
        { "Rtf", speaker (Height, 45.0f, 45.0f) },
        { "Ltr", speaker (Height, -135.0f, 45.0f) },
        { "Rtr", speaker (Height, 135.0f, 45.0f) },
    } };

    struct Table
    {
        const Row* rows;
        int size;
    };

    template <std::size_t N>
    constexpr Table tableOf (const std::array<Row, N>& rows) { return { rows.data(), (int) N }; }

    Table tableFor (Layout layout)
    {
        switch (layout)
        {
            case Layout::Mono:        return tableOf (kMono);
            case Layout::Stereo:      return tableOf (kStereo);
            case Layout::Surround51:  return tableOf (k51);
            case Layout::Surround71:  return { k714.data(), 8 }; // 7.1 is the first eight rows of the 7.1.x family
            case Layout::Surround712: return tableOf (k712);
            case Layout::Surround714: return tableOf (k714);
        }
        return { nullptr, 0 };
    }

    const Row* rowFor (Layout layout, int index)
    {
        const auto table = tableFor (layout);
        if (index < 0 || index >= table.size)
            return nullptr;
        return table.rows + index;
    }
} // namespace

int channelCount (Layout layout)
{
    return tableFor (layout).size;
}

ChannelInfo describeChannel (Layout layout, int index)
{
    const auto* row = rowFor (layout, index);
    return row != nullptr ? row->info : ChannelInfo {};
}

const char* channelName (Layout layout, int index)
{
    const auto* row = rowFor (layout, index);
    return row != nullptr ? row->label : "";
}

} // namespace tnmx
