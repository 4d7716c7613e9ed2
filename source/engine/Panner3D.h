#pragma once

#include "engine/ChannelLayout.h"
#include "engine/ParameterIds.h"

namespace tnmx
{

/** Turns a direction into one gain per output channel of a loudspeaker layout.

    Layouts with more than two ear-level loudspeakers pan pairwise at constant
    power around a ring, with a second ring for the top layer that takes over
    as the elevation rises; mono and stereo use a cosine-power law on the angle
    between source and loudspeaker. The LFE never receives gain, and the total
    power of the gains is 1.

    Plain value type; `prepare` allocates nothing, so the engine calls it every
    block. Audio thread (the engine) or message thread (the editor's own copy). */
class Panner3D
{
public:
    struct Speaker
    {
        int channel = 0;         ///< bus index
        double azimuth = 0.0;    ///< degrees
    };

    /** Builds the rings for the engine channels of `bus`; only placed,
        directional channels take part. */
    void prepare (const BusChannels& bus);

    /** The rows of `layout` in table order; an out-of-range layout gives no channels. */
    void prepare (Layout layout) { prepare (busChannelsForLayout (layout)); }

    /** Fills gains[0..11] for a source at `azimuthDeg`, `elevationDeg` (degrees). */
    void computeGains (double azimuthDeg, double elevationDeg, float* gains) const;

    /** Adds the constant-power pair gains of one ring at `azimuthDeg` into gains (by channel). */
    static void ringGains (const Speaker* ring, int n, double azimuthDeg, float* gains);

    int getNumChannels() const noexcept { return numChannels; }
    int getNumEar() const noexcept { return numEar; }
    int getNumHeight() const noexcept { return numHeight; }
    const Speaker* getEarRing() const noexcept { return earRing; }
    const Speaker* getHeightRing() const noexcept { return heightRing; }
    double getHeightElevation() const noexcept { return heightElevation; }

private:
    int numChannels = 0;
    ChannelInfo info[kNumChannels] {};
    bool placed[kNumChannels] {};
    Speaker earRing[kNumChannels] {};
    int numEar = 0;
    Speaker heightRing[kNumChannels] {};
    int numHeight = 0;
    double heightElevation = 45.0;
};

} // namespace tnmx
