#include "MessageThreadHold.h"

/** The message the message thread waits in. It is shared with the queue, so
    that one delivered after its hold gave up waiting finds the way out open. */
struct MessageThreadHold::Pause : juce::CallbackMessage
{
    void messageCallback() override
    {
        arrived.signal();
        leave.wait (-1);
    }

    juce::WaitableEvent arrived { true }, leave { true };
};

MessageThreadHold::MessageThreadHold (bool holdNow)
{
    if (holdNow)
        hold();
}

MessageThreadHold::~MessageThreadHold() { release(); }

void MessageThreadHold::hold (int maxWaitMs)
{
    if (pause != nullptr)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // A wrapper that already holds the framework's own lock here (the VST3
    // one does while it deletes the processor) has the loop standing still.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager() || mm->hasStopMessageBeenSent())
        return;

    juce::ReferenceCountedObjectPtr<Pause> p (new Pause());
    if (! p->post())
        return;

    if (p->arrived.wait (maxWaitMs))
        pause = std::move (p);
    else
        p->leave.signal();
}

void MessageThreadHold::release()
{
    if (pause == nullptr)
        return;

    pause->leave.signal();
    pause = nullptr;
}
