#pragma once

#include "engine/ParameterIds.h"

#include <array>

namespace tnmx
{

/** The particle part of the snapshot; also the input of the particle generator.
    Percentages are fractions; times in ms, levels in dB, angles in degrees. */
struct ParticleParameters
{
    int count = 32;            ///< 1..100
    int pattern = 0;           ///< 0 Sphere, 1 Horizontal, 2 Vertical, 3 Soundscape 3D
    int distribution = 0;      ///< 0 Linear, 1 Gaussian
    double time = 320.0;       ///< ms
    double gain = -6.0;        ///< dB
    double feedback = 0.0;     ///< fraction
    double azimuth = 0.0;      ///< degrees
    double elevation = 0.0;    ///< degrees
    double timeDiv = 0.35;     ///< fraction
    double gainDiv = 6.0;      ///< dB
    double panDiv = 60.0;      ///< degrees
    double distance = 0.5;     ///< fraction
};

/** One channel voice's parameters. */
struct ChannelParameters
{
    double time = 250.0;       ///< ms
    double gain = 0.0;         ///< dB
    double feedback = 0.35;    ///< fraction
    int division = 2;          ///< index into the division list (clamped by the engine)
    int timing = 0;            ///< 0 Straight, 1 Dotted, 2 Triplet
    bool active = true;
};

/** One tap voice's parameters. */
struct TapParameters
{
    bool on = false;
    int routing = 0;           ///< index into the routing list (clamped by the engine)
    double time = 250.0;       ///< ms
    int division = 2;
    int timing = 0;            ///< 0 Straight, 1 Dotted, 2 Triplet
    double gain = -3.0;        ///< dB
    double feedback = 0.0;     ///< fraction
    double azimuth = 0.0;      ///< degrees
    double elevation = 0.0;    ///< degrees
    double distance = 0.25;    ///< fraction, 0..1
};

/** The per-block plain-value snapshot of every parameter the engine reads.
    A default-constructed record is what the engine holds before the first
    snapshot. Private to the audio thread once taken. */
struct EngineParameters
{
    int mode = 0;              ///< 0 CHANNELS, 1 TAPS, 2 PARTICLES
    bool dopplerFree = false;
    bool wallSnap = false;
    double roomSize = 12.0;    ///< metres
    std::array<ChannelParameters, kNumChannels> channels {};
    bool linkAll = false;
    bool lfeBypass = true;
    std::array<TapParameters, kNumTaps> taps {};
    ParticleParameters particles {};
    int motionType = 0;        ///< 0..5
    double motionSpeed = 0.08; ///< Hz
    bool tempoSync = false;
    double bpm = 120.0;
    double swing = 0.0;        ///< percent
    double dryWet = 100.0;     ///< percent
    double outputGain = 0.0;   ///< dB
    bool kill = false;
    bool bypass = false;
    double airAmount = 0.5;    ///< fraction
    double lowCut = 20.0;      ///< Hz
    double highCut = 20000.0;  ///< Hz
    /** Tempo the host's play head supplies, BPM; 0 or below when it gives none.
        Tempo sync follows it when present, else "bpm". Set by the processor. */
    double hostBpm = 0.0;
};

/** The parameters' plain (unconverted) values as the host side holds them,
    one float per source id, 0 where a parameter is missing. The processor
    fills it from the parameter tree once per block; `toEngineParameters`
    turns it into the snapshot. */
struct RawParameters
{
    enum Global
    {
        mode, dopplerFree, wallSnap, roomSize, linkAll, lfeBypass, motionType, motionSpeed,
        tempoSync, bpm, swing, dryWet, outputGain, kill, bypass, airAmount, lowCut, highCut,
        numGlobals
    };

    enum Particle
    {
        particleCount, particlePattern, particleDistribution, particleTime, particleGain,
        particleFeedback, particleAzimuth, particleElevation, particleTimeDiv, particleGainDiv,
        particlePanDiv, particleDistance,
        numParticles
    };

    std::array<float, numGlobals> global {};
    std::array<std::array<float, kNumChannelFields>, kNumChannels> channels {};
    std::array<std::array<float, kNumTapFields>, kNumTaps> taps {};
    std::array<float, numParticles> particles {};
};

// Floats only, no padding: two snapshots compare bit for bit with memcmp.
static_assert (sizeof (RawParameters) == sizeof (float) * (RawParameters::numGlobals + kNumChannels * kNumChannelFields
                                                            + kNumTaps * kNumTapFields + RawParameters::numParticles));

/** Parameter ids of RawParameters::global, in its order. */
inline constexpr std::array<const char*, RawParameters::numGlobals> kSnapshotGlobalIds {
    "mode", "dopplerFree", "wallSnap", "roomSize", "linkAll", "lfeBypass", "motionType", "motionSpeed",
    "tempoSync", "bpm", "swing", "dryWet", "outputGain", "kill", "bypass", "airAmount", "lowCut", "highCut"
};

/** Parameter ids of RawParameters::particles, in its order. */
inline constexpr std::array<const char*, RawParameters::numParticles> kSnapshotParticleIds {
    "particleCount", "particlePattern", "particleDistribution", "particleTime", "particleGain",
    "particleFeedback", "particleAzimuth", "particleElevation", "particleTimeDiv", "particleGainDiv",
    "particlePanDiv", "particleDistance"
};

/** Converts raw values into the snapshot: percentages to fractions, choices to
    integers by truncation (with the mode, timing, motion and particle clamps),
    switches on above 0.5. A value that is not finite never reaches the engine:
    that field keeps its default. Audio thread; allocates nothing. */
EngineParameters toEngineParameters (const RawParameters& raw);

/** Puts each field's default in place of any value that is not finite, so a
    record built by hand (not through `toEngineParameters`) can never carry a
    NaN into the engine. Audio thread; allocates nothing. */
void replaceNonFinite (EngineParameters& params) noexcept;

/** Channels 2..12 take channel 1's time (only the time). */
void applyLinkAll (EngineParameters& params);

} // namespace tnmx
