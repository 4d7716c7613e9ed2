/*
 * Answers questions about layouts and speakers from constant tables in two steps: a layout and a
 * row number give a `Speaker`, and the speaker's value indexes one table of geometry and labels.
 * The two bus builders fill a `BusChannels` through the same lookup, so a channel described singly
 * and one read from a bus agree. Nothing here changes after start-up, so calls may come in any
 * order and labels point to string literals that need no freeing.
 */
#include "engine/ChannelLayout.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tnmx
{

namespace
{
    struct SpeakerRow
    {
        const char* label;
        ChannelInfo info;
    };

    constexpr ChannelInfo speaker (ChannelGroup group, float azimuthDeg, float elevationDeg = 0.0f)
    {
        return { group, true, azimuthDeg, elevationDeg };
    }

    constexpr ChannelInfo kLfeInfo { Lfe, false, 0.0f, 0.0f };

    // One row per Speaker, in enum order. The side pair sits at +-110 in 5.1
    // (Ls, Rs) but at +-100 in the 7.1 family (Lss, Rss).
    constexpr std::array<SpeakerRow, (std::size_t) Speaker::Unknown + 1> kSpeakers { {
        { "M", speaker (Front, 0.0f) },
        { "L", speaker (Front, -30.0f) },
        { "R", speaker (Front, 30.0f) },
        { "C", speaker (Front, 0.0f) },
        { "LFE", kLfeInfo },
        { "Ls", speaker (Side, -110.0f) },
        { "Rs", speaker (Side, 110.0f) },
        { "Lss", speaker (Side, -100.0f) },
        { "Rss", speaker (Side, 100.0f) },
        { "Lrs", speaker (Rear, -150.0f) },
        { "Rrs", speaker (Rear, 150.0f) },
        { "Lts", speaker (Height, -90.0f, 45.0f) },
        { "Rts", speaker (Height, 90.0f, 45.0f) },
        { "Ltf", speaker (Height, -45.0f, 45.0f) },
        { "Rtf", speaker (Height, 45.0f, 45.0f) },
        { "Ltr", speaker (Height, -135.0f, 45.0f) },
        { "Rtr", speaker (Height, 135.0f, 45.0f) },
        { "Lc", speaker (Front, -15.0f) },
        { "Rc", speaker (Front, 15.0f) },
        { "Lw", speaker (Front, -60.0f) },
        { "Rw", speaker (Front, 60.0f) },
        { "Cs", speaker (Rear, 180.0f) },
        { "Tm", speaker (Height, 0.0f, 90.0f) },
        { "Tfc", speaker (Height, 0.0f, 45.0f) },
        { "Trc", speaker (Height, 180.0f, 45.0f) },
        { "LFE2", kLfeInfo },
        { "", ChannelInfo {} },
    } };

    using Sp = Speaker;

    constexpr std::array<Sp, 1> kMono { Sp::M };
    constexpr std::array<Sp, 2> kStereo { Sp::L, Sp::R };
    constexpr std::array<Sp, 6> k51 { Sp::L, Sp::R, Sp::C, Sp::Lfe, Sp::Ls, Sp::Rs };
    constexpr std::array<Sp, 10> k712 { Sp::L, Sp::R, Sp::C, Sp::Lfe, Sp::Lss, Sp::Rss, Sp::Lrs, Sp::Rrs, Sp::Lts, Sp::Rts };
    constexpr std::array<Sp, 12> k714 { Sp::L, Sp::R, Sp::C, Sp::Lfe, Sp::Lss, Sp::Rss,
                                        Sp::Lrs, Sp::Rrs, Sp::Ltf, Sp::Rtf, Sp::Ltr, Sp::Rtr };

    // A view that owns nothing: `rows` points into one of the constant arrays above, or is null
    // when `size` is 0.
    struct Table
    {
        const Sp* rows;
        int size;
    };

    template <std::size_t N>
    constexpr Table tableOf (const std::array<Sp, N>& rows) { return { rows.data(), (int) N }; }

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
        // Reached only by a value cast from outside the enumerators. Size 0 makes the range check
        // in `speakerOf` fail for every index, so the null pointer is never read.
        return { nullptr, 0 };
    }

    const SpeakerRow& rowOf (Speaker s)
    {
        // Keeps a cast value inside the table: anything above the last enumerator reads the
        // `Unknown` row, while a negative one reads row 0, which is `M`.
        const auto i = std::clamp ((int) s, 0, (int) Speaker::Unknown);
        return kSpeakers[(std::size_t) i];
    }

    // Fills one engine channel in all four arrays, so they stay in step. `c` is the engine channel
    // and `busIndex` the host's; `c` is not checked, so callers must keep it within
    // 0..kNumChannels - 1.
    void setChannel (BusChannels& bus, int c, Speaker s, int busIndex)
    {
        const auto& row = rowOf (s);
        bus.info[(std::size_t) c] = row.info;
        bus.label[(std::size_t) c] = row.label;
        bus.busIndex[(std::size_t) c] = busIndex;
        bus.placed[(std::size_t) c] = s != Speaker::Unknown;
    }
} // namespace

int channelCount (Layout layout)
{
    return tableFor (layout).size;
}

Speaker speakerOf (Layout layout, int index)
{
    const auto table = tableFor (layout);
    return index >= 0 && index < table.size ? table.rows[index] : Speaker::Unknown;
}

ChannelInfo describeSpeaker (Speaker s) { return rowOf (s).info; }
const char* speakerName (Speaker s) { return rowOf (s).label; }

ChannelInfo describeChannel (Layout layout, int index)
{
    return describeSpeaker (speakerOf (layout, index));
}

const char* channelName (Layout layout, int index)
{
    return speakerName (speakerOf (layout, index));
}

const char* layoutName (Layout layout)
{
    static constexpr const char* kNames[kNumLayouts] { "mono", "stereo", "5.1", "7.1", "7.1.2", "7.1.4" };
    const int i = (int) layout;
    return i >= 0 && i < kNumLayouts ? kNames[i] : "";
}

BusChannels busChannelsForLayout (Layout layout)
{
    BusChannels bus;
    bus.layout = layout;
    bus.numChannels = channelCount (layout);
    for (int c = 0; c < bus.numChannels; ++c)
        setChannel (bus, c, speakerOf (layout, c), c);
    return bus;
}

BusChannels busChannelsForSpeakers (Layout layout, const Speaker* speakers, int numChannels)
{
    BusChannels bus;
    bus.layout = layout;
    // Every later loop relies on this bound to stay inside the fixed arrays; a negative count
    // gives an empty bus.
    bus.numChannels = std::clamp (numChannels, 0, kNumChannels);
    const int n = bus.numChannels;

    // Decided before the host types are looked at, so a lone channel typed `L`, or a null
    // `speakers`, still becomes `M`.
    if (n == 1)
    {
        setChannel (bus, 0, Speaker::M, 0);
        return bus;
    }

    // The layout's own speakers, each once: engine channel = table row.
    const auto table = tableFor (layout);
    // Equal sizes are half of the proof that the bus is a reordering of the table; the loop below
    // supplies the other half. A null `speakers` goes straight to the bus-order path.
    bool inTableOrder = table.size == n && speakers != nullptr;
    int busIndexOfRow[kNumChannels] {};
    for (int r = 0; inTableOrder && r < n; ++r)
    {
        // The table's n rows differ, so finding each exactly once among n channels leaves no room
        // for a duplicate or a stranger. A 5.1 bus presented as L C R Ls Rs LFE passes, and rows L
        // R C LFE Ls Rs get bus indices 0, 2, 1, 5, 3, 4.
        const auto found = std::count (speakers, speakers + n, table.rows[r]);
        // A missing speaker gives n here, but its count of 0 ends the loop and the array goes
        // unused.
        busIndexOfRow[r] = (int) (std::find (speakers, speakers + n, table.rows[r]) - speakers);
        inTableOrder = found == 1;
    }
    if (inTableOrder)
    {
        for (int r = 0; r < n; ++r)
            setChannel (bus, r, table.rows[r], busIndexOfRow[r]);
        return bus;
    }

    for (int c = 0; c < n; ++c)
    {
        // A null `speakers` makes every channel unknown. Four such channels with the stereo layout
        // become L, R and two channels with `placed` false.
        const auto s = speakers != nullptr ? speakers[c] : Speaker::Unknown;
        if (s != Speaker::Unknown)
            setChannel (bus, c, s, c);
        else
        {
            // The count rule: row c of the layout, a front speaker at 0/0 beyond it.
            setChannel (bus, c, speakerOf (layout, c), c);
        }
    }
    return bus;
}

} // namespace tnmx
