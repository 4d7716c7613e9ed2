/*
 * Builds the table of built-in presets and hands out entries by index. Each preset starts as a
 * blank one with ramped channel and tap times, then small helpers overwrite the fields its mode
 * needs, and the rest keep their starting values. The finished list is created on first use and
 * shared by every caller through a const reference. An index outside the list gets a separate
 * fallback preset instead.
 */
#include "engine/FactoryPresets.h"

#include <cstddef>

namespace tnmx
{

namespace
{
    // The order of the blocks below is the preset index, so inserting or moving one renumbers
    // those after it. The number of blocks has to match kNumFactoryPresets, because
    // factoryPresetName checks that constant and factoryPreset checks the list's size.
    std::vector<FactoryPreset> buildPresets()
    {
        std::vector<FactoryPreset> list;
        list.reserve ((std::size_t) kNumFactoryPresets);

        // CHANNELS times are listed per channel; channel 4 (the LFE) always stays at 0.
        const auto channels = [] (FactoryPreset& p, std::array<float, 11> others, float feedback)
        {
            // k moves on only when a value is used, so others[3] lands on channel 5, not channel
            // 4.
            for (std::size_t c = 0, k = 0; c < p.channelTimes.size(); ++c)
                p.channelTimes[c] = c == 3 ? 0.0f : others[k++];
            p.channelFeedback = feedback;
        };

        // The brace lists below rely on this field order: { 240, -45, 30 } is 240 ms at azimuth
        // -45 and elevation 30.
        struct Tap
        {
            float timeMs, azimuthDeg, elevationDeg;
        };
        // The list must not be longer than the preset's tap arrays. Taps past tapCount keep the
        // times blank gave them.
        const auto taps = [] (FactoryPreset& p, std::vector<Tap> active, float feedback)
        {
            p.tapCount = (int) active.size();
            for (std::size_t t = 0; t < active.size(); ++t)
            {
                p.tapTimes[t] = active[t].timeMs;
                p.tapAzimuths[t] = active[t].azimuthDeg;
                p.tapElevations[t] = active[t].elevationDeg;
            }
            p.tapFeedback = feedback;
        };

        const auto global = [] (FactoryPreset& p, int mode, float dryWet, float air, float lowCut, float highCut,
                                int motionType, float motionSpeed)
        {
            p.mode = mode;
            p.dryWet = dryWet;
            p.airAmount = air;
            p.lowCut = lowCut;
            p.highCut = highCut;
            p.motionType = motionType;
            p.motionSpeed = motionSpeed;
        };

        {
            auto p = blank ("Wide Stereo Echo");
            global (p, 0, 100.0f, 40.0f, 20.0f, 20000.0f, 0, 0.08f);
            // The times follow 375 + 25 ms per channel; 450 is missing because it would fall on
            // channel 4.
            channels (p, { 375, 400, 425, 475, 500, 525, 550, 575, 600, 625, 650 }, 35.0f);
            list.push_back (p);
        }
        {
            auto p = blank ("ATMOS Tap Cloud");
            global (p, 1, 45.0f, 50.0f, 20.0f, 16000.0f, 0, 0.08f);
            taps (p, { { 180, 0, 45 }, { 240, -45, 30 }, { 300, 45, 30 }, { 360, -135, 45 },
                       { 420, 135, 45 }, { 480, -90, 20 }, { 540, 90, 20 }, { 620, 180, 10 } }, 25.0f);
            list.push_back (p);
        }
        {
            // Pattern and distribution are not set here and keep the FactoryPreset defaults,
            // unlike in "Distant Rain".
            auto p = blank ("Particle Halo");
            global (p, 2, 50.0f, 45.0f, 20.0f, 20000.0f, 0, 0.08f);
            p.particleCount = 48;
            p.particleTime = 400.0f;
            p.particleFeedback = 30.0f;
            p.particleTimeDiv = 40.0f;
            p.particleGainDiv = 8.0f;
            p.particlePanDiv = 90.0f;
            p.particleDistance = 50.0f;
            list.push_back (p);
        }
        {
            auto p = blank ("Rotating Cathedral");
            global (p, 1, 50.0f, 75.0f, 40.0f, 8000.0f, 1, 0.05f);
            taps (p, { { 900, -45, 45 }, { 1200, 45, 45 }, { 1500, -135, 45 }, { 1800, 135, 45 } }, 40.0f);
            list.push_back (p);
        }
        {
            auto p = blank ("Up-Down Bounce");
            global (p, 1, 45.0f, 30.0f, 20.0f, 20000.0f, 4, 0.35f);
            taps (p, { { 220, -30, 20 }, { 330, 30, 20 }, { 440, 0, 60 } }, 30.0f);
            list.push_back (p);
        }
        {
            auto p = blank ("Distant Rain");
            global (p, 2, 55.0f, 90.0f, 60.0f, 6000.0f, 0, 0.08f);
            p.particleCount = 96;
            p.particlePattern = 3;
            p.particleDistribution = 1;
            p.particleTime = 700.0f;
            p.particleFeedback = 45.0f;
            p.particleTimeDiv = 60.0f;
            p.particleGainDiv = 12.0f;
            p.particlePanDiv = 140.0f;
            p.particleDistance = 90.0f;
            list.push_back (p);
        }
        {
            auto p = blank ("Tight Doubler");
            global (p, 0, 45.0f, 10.0f, 20.0f, 18000.0f, 0, 0.08f);
            // The two 25s in a row belong to channels 3 and 5, so from channel 5 on odd channels
            // get 25 ms and even ones 40 ms.
            channels (p, { 25, 40, 25, 25, 40, 25, 40, 25, 40, 25, 40 }, 0.0f);
            list.push_back (p);
        }
        {
            auto p = blank ("Sub Drone Delay");
            global (p, 0, 60.0f, 60.0f, 40.0f, 2000.0f, 0, 0.08f);
            channels (p, { 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000 }, 60.0f);
            list.push_back (p);
        }
        {
            auto p = blank ("Quad Orbit");
            global (p, 1, 50.0f, 50.0f, 20.0f, 20000.0f, 2, 0.12f);
            taps (p, { { 500, 0, 0 }, { 500, 90, 0 }, { 500, 180, 0 }, { 500, -90, 0 } }, 35.0f);
            list.push_back (p);
        }
        {
            auto p = blank ("7.1.4 Slap Wall");
            global (p, 1, 35.0f, 25.0f, 20.0f, 18000.0f, 0, 0.08f);
            // A ring of twelve: alternating 60/120 ms, upper and ear-height layer,
            // one tap every 30 degrees starting behind-left.
            std::vector<Tap> ring;
            // t counts from 1: tap 1 is 60 ms at azimuth -165, elevation 45; tap 2 is 120 ms at
            // -135, elevation 0; tap 12 ends at 165, so no azimuth needs wrapping.
            for (int t = 1; t <= 12; ++t)
                ring.push_back ({ t % 2 == 1 ? 60.0f : 120.0f, -165.0f + 30.0f * (float) (t - 1), t % 2 == 1 ? 45.0f : 0.0f });
            taps (p, ring, 10.0f);
            list.push_back (p);
        }

        return list;
    }
} // namespace

// Channel times run from 300 ms in 25 ms steps by position, with channel 4 at 0, so channel 5 gets
// 400. Tap times run 250, 375, 500 and so on. The name is kept as a pointer, so it must outlive
// the preset, as a string literal does.
FactoryPreset blank (const char* name)
{
    FactoryPreset p;
    p.name = name;
    for (std::size_t c = 0; c < p.channelTimes.size(); ++c)
        p.channelTimes[c] = c == 3 ? 0.0f : 300.0f + 25.0f * (float) c;
    for (std::size_t t = 0; t < p.tapTimes.size(); ++t)
        p.tapTimes[t] = 250.0f + 125.0f * (float) t;
    return p;
}

// The static is initialised once even if several threads arrive together. That first call
// allocates, so it should not happen on the audio thread.
const std::vector<FactoryPreset>& presets()
{
    static const std::vector<FactoryPreset> list = buildPresets();
    return list;
}

// The sign is tested before the cast, since -1 would turn into a huge index. The fallback is
// static as well, so the returned reference stays valid.
const FactoryPreset& factoryPreset (int index)
{
    static const FactoryPreset fallback = blank ("Custom");
    return index >= 0 && index < (int) presets().size() ? presets()[(std::size_t) index] : fallback;
}

const char* factoryPresetName (int index)
{
    return index >= 0 && index < kNumFactoryPresets ? factoryPreset (index).name : "";
}

} // namespace tnmx
