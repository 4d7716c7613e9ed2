// After prepareToPlay the audio path allocates nothing and takes no lock. The
// global allocation functions of the test runner are replaced by counting
// ones, and so are pthread_mutex_lock and pthread_mutex_trylock (which every
// lock of the framework and of the standard library comes down to); they
// count only on the thread that armed them and only while armed, so the rest
// of the run (and JUCE's own threads) are unaffected.

#include "ProcessorRig.h"

#include "engine/FactoryPresets.h"
#include "engine/ParameterIds.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>

// ThreadSanitizer intercepts the mutex functions and defines operator new
// itself; replacing them there would blind it or clash with it, so nothing is
// counted in such a build (scripts/hosting.sh builds the tests so) and the
// tests here skip.
#if defined(__SANITIZE_THREAD__)
 #define TNMX_COUNT_CALLS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TNMX_COUNT_CALLS 0
 #endif
#endif
#ifndef TNMX_COUNT_CALLS
 #define TNMX_COUNT_CALLS 1
#endif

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

    thread_local bool lockCountingArmed = false;
    thread_local long countedLocks = 0;

    /** Counts mutex locks (blocking or not) on this thread while alive. */
    struct LockCounter
    {
        LockCounter() { countedLocks = 0; lockCountingArmed = true; }
        ~LockCounter() { lockCountingArmed = false; }
        long count() const { return countedLocks; }
    };

    using MutexFunction = int (*) (pthread_mutex_t*);

    /** The C library's own function of that name. */
    int callNext (std::atomic<MutexFunction>& cached, const char* name, pthread_mutex_t* mutex)
    {
        auto f = cached.load (std::memory_order_relaxed);
        if (f == nullptr)
        {
            f = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
            cached.store (f, std::memory_order_relaxed);
        }
        if (lockCountingArmed)
            ++countedLocks;
        return f (mutex);
    }
} // namespace

#if TNMX_COUNT_CALLS
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static std::atomic<MutexFunction> next { nullptr };
    return callNext (next, "pthread_mutex_lock", mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static std::atomic<MutexFunction> next { nullptr };
    return callNext (next, "pthread_mutex_trylock", mutex);
}
#endif

#if TNMX_COUNT_CALLS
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
#endif

namespace
{

using namespace tnmx_test;

// The counters themselves work: an allocation and a lock while armed are seen.
TEST (RealTime, CountersSeeAllocationsAndLocks)
{
#if ! TNMX_COUNT_CALLS
    GTEST_SKIP() << "the allocation and mutex functions belong to the sanitizer in this build";
#endif
    {
        AllocationCounter counter;
        auto* p = new int (3);
        delete p;
        EXPECT_EQ (counter.count(), 2);
    }
#if TNMX_COUNT_CALLS
    juce::CriticalSection section;
    std::mutex mutex;
    LockCounter counter;
    {
        const juce::ScopedLock lock (section);
        const std::lock_guard<std::mutex> guard (mutex);
    }
    EXPECT_TRUE (section.tryEnter());
    section.exit();
    EXPECT_EQ (counter.count(), 3);
#endif
}

// Many blocks of every size from 1 to 8192 (and larger than prepared), in
// every mode, with parameters changing between blocks: no allocation, no free.
TEST (RealTime, ProcessBlockNeverAllocates)
{
#if ! TNMX_COUNT_CALLS
    GTEST_SKIP() << "the allocation and mutex functions belong to the sanitizer in this build";
#endif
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

    long allocations = 0, locks = 0;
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
        rig.processor.setHeadphonePreview (block % 7 < 3);   // on, fading and off at every size

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 12, n);   // no allocation: refers
        {
            AllocationCounter counter;
            LockCounter lockCounter;
            rig.processor.processBlock (view, midi);
            allocations += counter.count();
            locks += lockCounter.count();
        }
        ASSERT_EQ (rig.processor.getEngine().getParameters().mode, block % 3);   // the changes do reach the engine
        for (int c = 0; c < 12; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (view.getSample (c, i)));
    }
    EXPECT_EQ (allocations, 0);
#if TNMX_COUNT_CALLS
    EXPECT_EQ (locks, 0);
#endif
}

// A host automating "Preset" on its audio thread: the change costs no lock and
// no allocation beyond what the framework's own notification of any parameter
// costs (it locks the parameter's listener list), nothing is posted to the
// message queue, and the processor's timer applies the preset.
TEST (RealTime, AutomatingThePresetFromTheAudioThreadPostsNothing)
{
#if ! TNMX_COUNT_CALLS
    GTEST_SKIP() << "the mutex functions belong to the sanitizer in this build";
#endif
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::stereo(), 48000.0, 256);
    auto& tree = rig.processor.getValueTreeState();
    auto* preset = tree.getParameter ("preset");
    auto* dryWet = tree.getParameter ("dryWet");
    const int chosen = 2;   // a PARTICLES preset; the default one is CHANNELS
    ASSERT_EQ (tnmx::factoryPreset (chosen).mode, 2);

    struct Counts
    {
        long locks = 0, allocations = 0;
    };
    Counts presetChange, otherChange, blocks;
    const auto counted = [] (Counts& into, auto&& action)
    {
        AllocationCounter allocations;
        LockCounter locks;
        action();
        into.locks += locks.count();
        into.allocations += allocations.count();
    };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            const float value = block % 2 == 0 ? preset->convertTo0to1 ((float) chosen) : 0.0f;
            counted (presetChange, [&] { preset->setValueNotifyingHost (value); });
            counted (otherChange, [&] { dryWet->setValueNotifyingHost (value); });
            counted (blocks, [&] { rig.processor.processBlock (buffer, midi); });
        }
        preset->setValueNotifyingHost (preset->convertTo0to1 ((float) chosen));
    });
    audio.join();

    EXPECT_EQ (presetChange.locks, otherChange.locks);
    EXPECT_EQ (presetChange.allocations, otherChange.allocations);
    EXPECT_EQ (blocks.locks, 0);
    EXPECT_EQ (blocks.allocations, 0);

    EXPECT_FALSE (rig.processor.isUpdatePending());   // nothing was posted
    EXPECT_EQ ((int) rig.processor.rawValue ("mode"), 0);
    rig.processor.timerCallback();
    EXPECT_EQ ((int) rig.processor.rawValue ("mode"), 2);
    EXPECT_EQ ((int) rig.processor.rawValue ("particleCount"), tnmx::factoryPreset (chosen).particleCount);
    EXPECT_EQ ((int) rig.processor.rawValue ("preset"), chosen);
}


// A host automating every parameter on its audio thread while the editor is
// open, both as a host sets a parameter and as the VST3 wrapper applies
// automation inside process() (the value, then the listeners): the editor's
// controls add no lock and no allocation to what the same changes cost with
// no editor, so they neither post to the message queue nor wait on it; they
// read the parameters on the editor's own refresh.
TEST (RealTime, AutomationWithTheEditorOpenCostsWhatItCostsWithout)
{
#if ! TNMX_COUNT_CALLS
    GTEST_SKIP() << "the mutex functions belong to the sanitizer in this build";
#endif
    ProcessorRig rig;
    rig.prepare (juce::AudioChannelSet::create7point1point4(), 48000.0, 256);
    const auto& parameters = rig.processor.getParameters();

    struct Counts
    {
        long locks = 0, allocations = 0;
    };
    const auto automate = [&] (Counts& changes, Counts& blocks)
    {
        // The same changes from the same values each time: what a change
        // costs depends on whether it changes the plain value.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (12, 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 4; ++block)
            {
                for (int i = 0; i < parameters.size(); ++i)
                {
                    auto* parameter = parameters[i];
                    const float value = (float) ((block + i) % 7) / 6.0f;
                    AllocationCounter allocations;
                    LockCounter locks;
                    if ((block + i) % 2 == 0)
                    {
                        parameter->setValueNotifyingHost (value);
                    }
                    else
                    {
                        parameter->setValue (value);
                        parameter->sendValueChangedMessageToListeners (value);
                    }
                    changes.locks += locks.count();
                    changes.allocations += allocations.count();
                }
                buffer.clear();
                AllocationCounter allocations;
                LockCounter locks;
                rig.processor.processBlock (buffer, midi);
                blocks.locks += locks.count();
                blocks.allocations += allocations.count();
            }
        });
        audio.join();
    };

    Counts withoutEditor, withEditor, blocks;
    automate (withoutEditor, blocks);

    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    automate (withEditor, blocks);
    rig.processor.editorBeingDeleted (editor.get());
    editor.reset();

    EXPECT_EQ (withEditor.locks, withoutEditor.locks);
    EXPECT_EQ (withEditor.allocations, withoutEditor.allocations);
    EXPECT_EQ (withEditor.allocations, 0);
    EXPECT_EQ (blocks.locks, 0);
    EXPECT_EQ (blocks.allocations, 0);
}

} // namespace
