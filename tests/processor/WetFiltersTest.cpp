// The wet low cut and high cut measured on the processor's rendered echo.

#include "ProcessorRig.h"

using namespace tnmx_test;

namespace
{

TEST (WetFilters, ResponseAndSwitchOutThresholds)
{
    struct Case { float lowCut, highCut; double frequency, expectedDb, toleranceDb; };
    const Case cases[] {
        { 120.0f, 20000.0f, 120.0, -3.01, 0.05 },
        { 120.0f, 20000.0f, 60.0, -12.3, 0.1 },      // 12 dB per octave below the cutoff
        { 25.0f, 20000.0f, 30.0, 0.0, 0.001 },       // switched out
        { 26.0f, 20000.0f, 30.0, -1.94, 0.05 },      // in, at 26 Hz
        { 20.0f, 6000.0f, 6000.0, -3.01, 0.05 },
        { 20.0f, 19500.0f, 15000.0, 0.0, 0.001 },    // switched out
        { 20.0f, 19499.0f, 15000.0, -0.18, 0.03 },   // in, at 19499 Hz
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "low " << k.lowCut << " high " << k.highCut << " at " << k.frequency << " Hz");
        ProcessorRig rig;
        rig.setQuietDefaults();
        rig.set ("ch1Time", 1.0f);
        rig.set ("ch1Gain", 0.0f);
        rig.set ("lowCut", k.lowCut);
        rig.set ("highCut", k.highCut);
        rig.prepare (juce::AudioChannelSet::mono());

        const int n = 48000;
        auto input = silence (1, n);
        for (int i = 0; i < n; ++i)
            input[0][(std::size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * k.frequency * i / 48000.0);
        const auto out = rig.run (input)[0];

        double energy = 0.0;   // the second half: a whole number of periods
        for (int i = n / 2; i < n; ++i)
            energy += (double) out[(std::size_t) i] * out[(std::size_t) i];
        const double amplitude = std::sqrt (2.0 * energy / (n / 2));
        EXPECT_NEAR (20.0 * std::log10 (amplitude / 0.5), k.expectedDb, k.toleranceDb);
    }
}

} // namespace
