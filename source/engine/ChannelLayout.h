#pragma once

#include "engine/ParameterIds.h"

#include <array>

namespace tnmx
{

/** Loudspeaker layout of the main output bus. The values are stable: they are
    published to the editor and used as indices. */
enum class Layout : int
{
    Mono = 0,
    Stereo = 1,
    Surround51 = 2,
    Surround71 = 3,
    Surround712 = 4,
    Surround714 = 5
};

inline constexpr int kNumLayouts = 6;

/** Loudspeaker group of a channel, as used by the tap routing sums and the LFE rule. */
enum ChannelGroup : int
{
    Front = 0,
    Side = 1,
    Rear = 2,
    Height = 3,
    Lfe = 4
};

/** Geometry of one bus channel. Angles in degrees: azimuth 0 straight ahead,
    positive to the right; elevation 0 at ear height, 45 for the top layer. */
struct ChannelInfo
{
    int group = Front;
    bool directional = true;   ///< false only for the LFE
    float azimuthDeg = 0.0f;
    float elevationDeg = 0.0f;
};

/** Number of channels of a layout (1, 2, 6, 8, 10, 12); 0 for a value outside 0..5. */
int channelCount (Layout layout);

/** The geometry of bus channel `index` of `layout`. An index outside the
    layout's table, or a layout outside 0..5, gives a front speaker at 0/0.
    Any thread. */
ChannelInfo describeChannel (Layout layout, int index);

/** The short label of bus channel `index` of `layout` ("L", "LFE", "Ltf"...);
    "" for an index outside the layout's table or a layout outside 0..5.
    Any thread. */
const char* channelName (Layout layout, int index);

/** The layout's name as the editor shows it: "mono", "stereo", "5.1", "7.1",
    "7.1.2" or "7.1.4"; "" for a value outside 0..5. Any thread. */
const char* layoutName (Layout layout);

/** A loudspeaker by its role: every row of the layout tables, and the few other
    speakers that hosts' channel sets name (wide, centre-surround, top-centre
    speakers). `Unknown` is a channel whose host type says nothing (a discrete
    channel). */
enum class Speaker : int
{
    M, L, R, C, Lfe, Ls, Rs, Lss, Rss, Lrs, Rrs, Lts, Rts, Ltf, Rtf, Ltr, Rtr,
    Lc, Rc, Lw, Rw, Cs, Tm, Tfc, Trc, Lfe2,
    Unknown
};

/** The speaker in row `index` of `layout`; `Unknown` outside the table. Any thread. */
Speaker speakerOf (Layout layout, int index);

/** Geometry and label of a speaker; `Unknown` gives a front speaker at 0/0
    and "". The table rows' speakers carry exactly the tables' values. Any thread. */
ChannelInfo describeSpeaker (Speaker speaker);
const char* speakerName (Speaker speaker);

/** The engine's view of the output bus. Engine channel c (the channel the
    "ch<c+1>" parameters, the meters and the CH<c+1> routing refer to) has the
    geometry `info[c]` and label `label[c]`, and lives in the host's buffer at
    channel `busIndex[c]`. For the six standard sets the engine channels are
    the rows of the layout table, in table order, whatever order the host's
    bus presents them in; other sets keep the bus order. */
struct BusChannels
{
    Layout layout = Layout::Stereo;
    int numChannels = 0;                        ///< 0..kNumChannels
    std::array<ChannelInfo, kNumChannels> info {};
    std::array<const char*, kNumChannels> label {};
    std::array<int, kNumChannels> busIndex {};
    /** false for a discrete channel beyond its layout's table: it takes part in
        the routing sums as a front speaker at 0/0 but the panner gives it nothing. */
    std::array<bool, kNumChannels> placed {};
};

/** The rows of `layout` as they stand, bus channel c = row c. Any thread. */
BusChannels busChannelsForLayout (Layout layout);

/** The engine channels of a bus of `numChannels` channels (at most
    kNumChannels are used) whose host types are `speakers`, with `layout` the
    layout picked for it (exact set, else the count rule):
    - one channel: the mono speaker;
    - every row of `layout` present once among the speakers, and nothing else:
      the table rows in table order, each mapped to the bus channel carrying it;
    - otherwise the bus order, each channel with its own speaker's geometry,
      and a channel of unknown type with row c of `layout` (the count rule).
    Any thread. */
BusChannels busChannelsForSpeakers (Layout layout, const Speaker* speakers, int numChannels);

} // namespace tnmx
