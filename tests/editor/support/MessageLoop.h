#pragma once

// Lets posted calls, timers, asynchronous button clicks and text-field callbacks run in a test or
// in the gallery. The shared code is built without JUCE's modal loops, so runDispatchLoopUntil
// may not exist; the message queue is then pumped directly, as that loop would do it.

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own dispatcher of one message of the platform queue (Linux and Windows).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// Runs everything already posted, and what that posts in turn, until the queue is empty. A call
// that keeps posting itself would never let it empty, so it stops after a number of messages far
// beyond any test's (a count, not a time: a slow machine runs the same messages, only later).
inline void drainMessages()
{
    for (int dispatched = 0; dispatched < 1000000 && juce::dispatchNextMessageOnSystemQueue(true);
         ++dispatched)
    {
    }
}

// Runs the message loop for the given time, for timers and the like to come round. What was
// posted before is run first, whatever the time: on a slow machine the time can pass before the
// loop has looked at the queue at all.
inline void runMessageLoop(int milliseconds)
{
    drainMessages();
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
#else
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
#endif
}
