#pragma once

#include <juce_events/juce_events.h>

/** Keeps the framework's message thread waiting while an object is built or
    torn down on another thread.

    Plug-in wrappers create and delete the processor on the host's thread while
    their own message thread runs the timers of the processor and of its
    parameter tree. The framework stops a timer without waiting for a callback
    already under way, so a tree deleted on the host's thread could be torn
    down under its own timer's callback. While a hold is in force the message
    thread sits in a message of ours between two callbacks, so nothing of the
    object runs there.

    On the message thread itself, on a thread that holds the framework's
    message manager lock, or where no message loop runs, a hold does nothing. It waits at most `maxWaitMs` for the loop to come round: a host
    whose message loop has stalled gets no protection rather than a hang.

    Any thread but the audio thread; the object's own thread only. */
class MessageThreadHold
{
public:
    /** With `holdNow`, holds at once (see hold()). */
    explicit MessageThreadHold (bool holdNow = false);
    ~MessageThreadHold();

    /** Waits until the message thread stands still, and keeps it so until
        release(). Does nothing if a hold is already in force. */
    void hold (int maxWaitMs = 2000);

    /** Lets the message thread go on. */
    void release();

    /** True while the message thread is held (false on the message thread). */
    bool isHolding() const noexcept { return pause != nullptr; }

private:
    struct Pause;
    juce::ReferenceCountedObjectPtr<Pause> pause;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
