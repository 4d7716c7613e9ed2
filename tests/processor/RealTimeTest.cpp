// After prepareToPlay the audio path allocates nothing. The global allocation
// functions of the test runner are replaced by counting ones; they count only
// on the thread that armed them and only while armed, so the rest of the run
// (and JUCE's own threads) are unaffected.

#include "ProcessorRig.h"

#include "engine/ParameterIds.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countingArmed = false;
    thread_local long countedAllocations = 0;

    void* allocate (std::size_t size)
    {
        if (countingArmed)
            ++countedAllocations;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (countingArmed)
            ++countedAllocations;
        const auto a = std::max<std::size_t> ((std::size_t) alignment, sizeof (void*));
        if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
            return p;
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        if (countingArmed && p != nullptr)
            ++countedAllocations;   // freeing on the audio thread is just as bad
        std::free (p);
    }

    /** Counts allocations and frees on this thread while alive. */
    struct AllocationCounter
    {
        AllocationCounter() { countedAllocations = 0; countingArmed = true; }
        ~AllocationCounter() { countingArmed = false; }
        long count() const { return countedAllocations; }
    };
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace
{

using namespace tnmx_test;

// The counter itself works: an allocation while armed is seen.
TEST (RealTime, CounterSeesAllocations)
{
    AllocationCounter counter;
    auto* p = new int (3);
    delete p;
    EXPECT_EQ (counter.count(), 2);
}

// Many blocks of every size from 1 to 8192 (and larger than prepared), in
// every mode, with parameters changing between blocks: no allocation, no free.
TEST (RealTime, ProcessBlockNeverAllocates)
{
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::create7point1point4(), 48000.0, 512);

    const int sizes[] { 1, 2, 3, 64, 511, 512, 513, 1000, 4096, 8192, 12000 };
    juce::AudioBuffer<float> buffer (12, 12000);
    juce::MidiBuffer midi;
    juce::Random random (42);

    // Changes made between blocks, as a host's automation would: through the
    // parameters' atomics, which is all the audio thread reads.
    auto& tree = rig.processor.getValueTreeState();
    const char* globals[] { "mode", "dopplerFree", "wallSnap", "roomSize", "tempoSync", "bpm", "swing", "dryWet",
                            "outputGain", "kill", "bypass", "airAmount", "lowCut", "highCut", "lfeBypass", "linkAll",
                            "motionType", "motionSpeed", "particleCount", "particlePattern", "particleDistribution",
                            "particleTime", "particleGain", "particleFeedback", "particleTimeDiv", "particleGainDiv",
                            "particlePanDiv", "particleDistance", "particleAzimuth", "particleElevation" };
    std::vector<juce::RangedAudioParameter*> changing;
    for (const char* id : globals)
        changing.push_back (tree.getParameter (id));
    for (int c = 0; c < tnmx::kNumChannels; ++c)
        for (int f = 0; f < tnmx::kNumChannelFields; ++f)
            changing.push_back (tree.getParameter (tnmx::channelParamId (c, f)));
    for (int j = 0; j < tnmx::kNumTaps; ++j)
        for (int f = 0; f < tnmx::kNumTapFields; ++f)
            changing.push_back (tree.getParameter (tnmx::tapParamId (j, f)));
    for (auto* p : changing)
        ASSERT_NE (p, nullptr);

    long allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        const int n = sizes[(std::size_t) block % std::size (sizes)];
        for (int c = 0; c < 12; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        const bool bypassed = block % 9 == 0;
        if (block % 37 == 5 && ! bypassed)   // bypass hands a NaN back untouched, by design
            buffer.setSample (2, 0, std::numeric_limits<float>::quiet_NaN());

        // Values set before arming: the host notification may allocate.
        for (int k = 0; k < 10; ++k)
            changing[(std::size_t) random.nextInt ((int) changing.size())]->setValueNotifyingHost (random.nextFloat());
        tree.getParameter ("bypass")->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        tree.getParameter ("mode")->setValueNotifyingHost ((float) (block % 3) / 2.0f);

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 12, n);   // no allocation: refers
        {
            AllocationCounter counter;
            rig.processor.processBlock (view, midi);
            allocations += counter.count();
        }
        ASSERT_EQ (rig.processor.getEngine().getParameters().mode, block % 3);   // the changes do reach the engine
        for (int c = 0; c < 12; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (view.getSample (c, i)));
    }
    EXPECT_EQ (allocations, 0);
}

} // namespace
