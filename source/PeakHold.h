#pragma once

#include "engine/ParameterIds.h"

#include <array>
#include <atomic>

/** The largest level of each channel since the reader last took it, so that a
    peak that lasts one block is seen even when the reader looks only every
    few blocks. The audio thread offers each block's levels; the editor takes
    them once per frame. Both sides are lock-free and allocation-free. */
class PeakHold
{
public:
    /** What a channel reads when nothing was offered since the last take. */
    static constexpr float kNothing = -1000.0f;

    PeakHold() noexcept
    {
        for (auto& v : held)
            v.store (kNothing);
    }

    /** Raises channel `channel`'s held level to `db` when `db` is higher.
        Audio thread; never blocks (a take in between only restarts the
        compare-and-swap, which then stores `db`). */
    void offer (int channel, float db) noexcept
    {
        if (channel < 0 || channel >= tnmx::kNumChannels || ! (db > kNothing))
            return;

        auto& v = held[(std::size_t) channel];
        float current = v.load (std::memory_order_relaxed);
        while (db > current && ! v.compare_exchange_weak (current, db, std::memory_order_relaxed))
        {
        }
    }

    /** The largest level offered to `channel` since the last take (kNothing
        when none), and starts again from nothing. Message thread. */
    float take (int channel) noexcept
    {
        if (channel < 0 || channel >= tnmx::kNumChannels)
            return kNothing;
        return held[(std::size_t) channel].exchange (kNothing, std::memory_order_relaxed);
    }

private:
    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread must not lock");
    std::array<std::atomic<float>, tnmx::kNumChannels> held;
};
