// The processor built and torn down off the message thread, as plug-in
// wrappers do on the host's thread while their own message thread runs the
// timers of the processor and of its parameter tree: neither may overlap a
// message-thread callback, or a timer could run into a half-built or
// half-destroyed processor.

#include "MessageThreadHold.h"
#include "PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

/** A message-thread callback that takes `ms` milliseconds, as a slow timer
    callback would; `running` is set while it runs. */
struct SlowCallback : juce::CallbackMessage
{
    SlowCallback (std::atomic<int>& stateIn, int msIn) : state (stateIn), ms (msIn) {}

    void messageCallback() override
    {
        state = 1;
        juce::Thread::sleep (ms);
        state = 2;
    }

    std::atomic<int>& state;   ///< 0 not yet, 1 running, 2 over
    int ms;
};

/** Runs `work` on a thread of its own once a slow callback has started on
    the message thread (this one), pumping the loop meanwhile; returns the
    callback's state at the moment `work` was over. */
template <typename Work>
int stateWhenDone (Work&& work)
{
    std::atomic<int> state { 0 }, seen { -1 };
    (new SlowCallback (state, 300))->post();
    std::thread other ([&]
                       {
                           while (state.load() == 0)
                               std::this_thread::yield();
                           work();
                           seen = state.load();
                       });
    while (seen.load() < 0)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    other.join();
    return seen.load();
}

} // namespace

TEST (Lifetime, BuildingAndTearingDownOffTheMessageThreadWaitsForItsCallbacks)
{
    std::unique_ptr<TavrinMorvexProcessor> processor;

    // Built on a host's thread while a callback runs: it is done only after.
    EXPECT_EQ (stateWhenDone ([&] { processor = std::make_unique<TavrinMorvexProcessor>(); }), 2);
    ASSERT_NE (processor, nullptr);

    // Its timers run meanwhile on the message thread.
    tnmx::test::runMessageLoopFor (150);

    // Torn down on a host's thread while a callback runs: likewise.
    EXPECT_EQ (stateWhenDone ([&] { processor.reset(); }), 2);
}

TEST (Lifetime, AHoldStopsTheMessageLoopUntilReleasedAndIsFreeOnTheMessageThread)
{
    // On the message thread a hold has nothing to wait for.
    {
        MessageThreadHold hold (true);
        EXPECT_FALSE (hold.isHolding());
    }

    // From another thread, nothing is dispatched while it holds.
    std::atomic<int> dispatched { 0 };
    std::atomic<bool> held { false }, released { false }, seenWhileHeld { false };
    std::thread other ([&]
                       {
                           MessageThreadHold hold (true);
                           held = hold.isHolding();
                           const int before = dispatched.load();
                           juce::MessageManager::callAsync ([&] { ++dispatched; });
                           juce::Thread::sleep (100);
                           seenWhileHeld = dispatched.load() != before;
                           hold.release();
                           released = true;
                       });
    while (! released.load())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    other.join();
    tnmx::test::runMessageLoopFor (20);

    EXPECT_TRUE (held.load());
    EXPECT_FALSE (seenWhileHeld.load());
    EXPECT_EQ (dispatched.load(), 1);   // and it ran once released

    // A loop that does not come round: the hold gives up instead of hanging,
    // and the message it left behind passes through later.
    std::thread stalled ([&]
                         {
                             MessageThreadHold hold;
                             hold.hold (50);
                             held = hold.isHolding();
                         });
    stalled.join();
    EXPECT_FALSE (held.load());
    tnmx::test::runMessageLoopFor (20);
}
