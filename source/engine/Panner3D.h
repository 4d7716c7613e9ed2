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

    Plain value type; `prepare` allocates nothing and works out everything
    that depends on the layout alone (the rings, the span of each pair, the
    loudspeakers' directions), so that `computeGains` is arithmetic only.
    Audio thread (the engine) or message thread (the editor's own copy). */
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

    /** Adds the constant-power pair gains of one ring at `azimuthDeg` into
        gains (by channel); spans[p] is wrap180 of the azimuth from ring[p]
        to the next loudspeaker round the ring. */
    static void ringGains (const Speaker* ring, const double* spans, int n, double azimuthDeg, float* gains);

    /** The gains one ring gives a source: at most two loudspeakers. */
    struct RingPair
    {
        int count = 0;
        int channel[2] {};
        float gain[2] {};
    };

    /** What ringGains writes, as a pair. `ordered` says that the ring runs
        round in ascending azimuth with every span between 0 and 180 degrees
        (as prepare finds for every layout with a ring), so that the pair is
        found by comparisons and only its neighbours are tried. */
    static RingPair ringPair (const Speaker* ring, const double* spans, int n, bool ordered, double azimuthDeg);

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
    double earSpans[kNumChannels] {};
    int numEar = 0;
    bool earOrdered = false;
    Speaker heightRing[kNumChannels] {};
    double heightSpans[kNumChannels] {};
    int numHeight = 0;
    bool heightOrdered = false;
    double heightElevation = 45.0;
    double direction[kNumChannels][3] {};   ///< unit vector of each placed, directional loudspeaker (vector mode)
};

} // namespace tnmx
