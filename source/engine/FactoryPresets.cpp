#include "engine/FactoryPresets.h"

#include <array>
#include <cstddef>

namespace tnmx
{

namespace
{
    constexpr std::array<const char*, kNumFactoryPresets> kNames {
        "Wide Stereo Echo", "ATMOS Tap Cloud", "Particle Halo", "Rotating Cathedral", "Up-Down Bounce",
        "Distant Rain", "Tight Doubler", "Sub Drone Delay", "Quad Orbit", "7.1.4 Slap Wall"
    };
} // namespace

const char* factoryPresetName (int index)
{
    return index >= 0 && index < kNumFactoryPresets ? kNames[(std::size_t) index] : "";
}

} // namespace tnmx
