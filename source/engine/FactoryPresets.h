#pragma once

#include <array>
#include <vector>

namespace tnmx
{

/** Number of factory presets; "preset" index 10 (= this number) is "Custom". */
inline constexpr int kNumFactoryPresets = 10;

/** One built-in preset: the values that choosing it sets. A plain record,
    copied by value. Which fields are applied depends on `mode`: the CHANNELS
    fields for 0, the tap fields for 1, the particle fields for 2; the first
    group (mode to tempoSync) always. */
struct FactoryPreset
{
    const char* name = "";        ///< menu name, static text
    int mode = 0;                 ///< 0 CHANNELS, 1 TAPS, 2 PARTICLES
    float dryWet = 35.0f;         ///< percent
    float airAmount = 40.0f;      ///< percent
    float lowCut = 20.0f;         ///< Hz
    float highCut = 20000.0f;     ///< Hz
    int motionType = 0;           ///< "motionType" index
    float motionSpeed = 0.08f;    ///< Hz
    bool tempoSync = false;

    std::array<float, 12> channelTimes {}; ///< ms per channel; channel 4's entry is always 0
    float channelFeedback = 35.0f;         ///< percent, every channel but 4
    float channelGain = -3.0f;             ///< dB, every channel but 4
    float lfeTime = 0.0f;                  ///< channel 4, ms
    float lfeGain = -100.0f;               ///< channel 4, dB
    float lfeFeedback = 0.0f;              ///< channel 4, percent

    int tapCount = 0;                      ///< taps 1..tapCount are switched on
    std::array<float, 16> tapTimes {};     ///< ms
    std::array<float, 16> tapAzimuths {};  ///< degrees
    std::array<float, 16> tapElevations {};///< degrees
    float tapGain = -6.0f;                 ///< dB, every active tap
    float tapFeedback = 20.0f;             ///< percent, every active tap

    int particleCount = 32;
    int particlePattern = 0;               ///< "particlePattern" index
    int particleDistribution = 0;          ///< "particleDistribution" index
    float particleTime = 320.0f;           ///< ms
    float particleGain = -6.0f;            ///< dB
    float particleFeedback = 0.0f;         ///< percent
    float particleTimeDiv = 35.0f;         ///< percent
    float particleGainDiv = 6.0f;          ///< dB
    float particlePanDiv = 60.0f;          ///< degrees
    float particleDistance = 50.0f;        ///< percent
};

/** The base record every factory preset starts from, named `name` (static
    text). Any thread. */
FactoryPreset blank (const char* name);

/** The ten factory presets in menu order, built on first use (thread-safe) and
    never changed afterwards. Any thread. */
const std::vector<FactoryPreset>& presets();

/** Factory preset `index` (0..9); any other index gives the fallback record
    `blank ("Custom")`. Any thread. */
const FactoryPreset& factoryPreset (int index);

/** Menu name of factory preset `index` (0..9); "" for any other index. Any thread. */
const char* factoryPresetName (int index);

} // namespace tnmx
