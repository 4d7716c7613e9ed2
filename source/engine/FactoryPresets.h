#pragma once

namespace tnmx
{

/** Number of factory presets; "preset" index 10 (= this number) is "Custom". */
inline constexpr int kNumFactoryPresets = 10;

/** Menu name of factory preset `index` (0..9); "" for any other index. Any thread. */
const char* factoryPresetName (int index);

} // namespace tnmx
