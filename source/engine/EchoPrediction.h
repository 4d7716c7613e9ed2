#pragma once

#include "engine/ChannelLayout.h"
#include "engine/EchoAnalysis.h"
#include "engine/EngineParameters.h"
#include "engine/Motion.h"
#include "engine/ParticleField.h"

#include <array>
#include <vector>

namespace tnmx
{

/** Where each tap and particle stands, in degrees, after its motion. */
struct VoicePlaces
{
    std::array<double, kNumTaps> tapAzimuthDeg {}, tapElevationDeg {};
    std::array<double, kMaxParticles> particleAzimuthDeg {}, particleElevationDeg {};
};

/** The places the engine moves the taps and the particles of `cloud` to at
    motion clock `motionTime` (seconds), with the motion of `params`. Any thread. */
VoicePlaces voicePlacesAt (const EngineParameters& params, const ParticleField& cloud, double motionTime) noexcept;

/** The motion the engine moves the taps and particles with under `params`. Any thread. */
Motion voiceMotion (const EngineParameters& params) noexcept;

/** Where tap or particle `index` (0-based; both kinds take their motion
    phase from their number), set at (azimuthDeg, elevationDeg), stands at
    motion clock `motionTime` (seconds) under `motion`: the place the engine
    pans it to. The view that draws voices calls this, so that it draws them
    where they are heard. Any thread. */
void movedVoicePlace (const Motion& motion, int index, double motionTime, double azimuthDeg, double elevationDeg,
                      double& az, double& el) noexcept;

/** The voice an echo comes from. */
struct EchoSource
{
    enum Kind
    {
        channel,   ///< a channel voice (CHANNELS mode, or an LFE's own echo)
        tap,
        particles  ///< the particle cloud
    };
    Kind kind = channel;
    int index = 0;   ///< the channel (0..11) or tap (0..15); 0 for the cloud
    int pass = 1;    ///< 1 for the first echo, 2 for its first repeat, ...
};

/** The particle cloud's echoes on one loudspeaker in one pass through the
    line: from the first to the last, the loudest and the quietest. */
struct EchoSpread
{
    int channel = 0;
    int pass = 1;
    double startMs = 0.0, endMs = 0.0;
    double loudestDb = kEchoFloorDb, quietestDb = kEchoFloorDb;
    int numEchoes = 0;
    bool estimated = false;   ///< a pass left out of the working: where and about how loud it lands
};

/** The echoes a setting makes of a unit click on every channel of the bus. */
struct EchoPrediction
{
    std::vector<Echo> echoes;            ///< in findEchoes' order and form
    std::vector<EchoSource> sources;     ///< what made each echo (the loudest voice at its sample)
    std::vector<EchoSpread> spreads;     ///< PARTICLES: the cloud per loudspeaker and pass
    /** Cloud passes above the floor too costly to work out (their echoes are
        missing; `spreads` holds an estimate of each). */
    int passesLeftOut = 0;
    double leftOutFromMs = 0.0;   ///< the earliest a pass left out can arrive
};

/** The most multiply-adds predictEchoes spends on the particle cloud's passes
    unless told otherwise: some ten milliseconds. */
inline constexpr double kFullCloudWork = 2.0e7;

/** The echoes of `params` on `bus` at `sampleRate`, worked out from the
    parameters alone: each voice's delay (tempo sync and wall snap included),
    gain and feedback repeats through its air filter, read as the delay lines
    read (four-point cubic), the loudspeaker gains of each tap and particle
    at its place in `places` (the motion frozen there; the static places when
    null) from the engine's panner, the wet filters, the mix and the output
    gain. A tap or the cloud fed from a group of N loudspeakers hears the click
    N times at 1/sqrt(N).

    The response is then searched as `findEchoes` searches a rendered one
    (with the dry click left out), so the two lists agree: every peak above
    the floor, time-ordered, up to 30 s. The cloud's passes are worked out
    exactly while their cost stays within `cloudWork` multiply-adds (each pass
    multiplies the echoes by the particle count); later passes that may still count are counted in
    `passesLeftOut`, and the echoes are exact only before `leftOutFromMs`. Message thread (or any thread but the audio thread):
    allocates. */
EchoPrediction predictEchoes (const EngineParameters& params, const BusChannels& bus, double sampleRate,
                              const VoicePlaces* places = nullptr, double cloudWork = kFullCloudWork);

/** The longest response predictEchoes looks at, seconds. */
inline constexpr double kLongestPredictionSeconds = 30.0;

} // namespace tnmx
