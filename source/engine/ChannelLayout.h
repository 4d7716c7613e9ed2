#pragma once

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

} // namespace tnmx
