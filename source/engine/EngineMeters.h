#pragma once

#include "engine/ParameterIds.h"

#include <array>

namespace tnmx
{

/** Results of the last block, copied by the processor into its display state.
    Levels in dB (floored at -240 once a block has run). */
struct EngineMeters
{
    std::array<float, kNumChannels> inputPeakDb;
    std::array<float, kNumChannels> outputPeakDb;
    std::array<float, kNumChannels> wetPeakDb;
    std::array<float, kNumChannels> wetShare;   ///< 0..100
    float dryWet = 100.0f;
    int activeTaps = 0;
    int particleCount = 0;
    double sampleRate = 48000.0;
    int mode = 0;
    bool kill = false;
    bool bypass = false;
    bool dopplerFree = false;
    bool wallSnap = false;
    double roomSize = 12.0;
    double motionTime = 0.0;                    ///< seconds
    std::array<double, kNumTaps> tapDelayMs {};
    double tempoBpm = 120.0;                    ///< tempo tempo sync uses (host or "bpm"), 20..320

    EngineMeters()
    {
        inputPeakDb.fill (-200.0f);
        outputPeakDb.fill (-200.0f);
        wetPeakDb.fill (-200.0f);
        wetShare.fill (0.0f);
    }
};

} // namespace tnmx
