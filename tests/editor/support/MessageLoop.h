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

// Runs the message loop for the given time.
inline void runMessageLoop(int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
#else
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
#endif
}

// Runs everything already posted, and what that posts in turn, until the queue is empty (for at
// most two seconds, so a call that keeps posting itself cannot hang the test).
inline void drainMessages()
{
    const auto end = juce::Time::getMillisecondCounter() + 2000u;
    while (juce::dispatchNextMessageOnSystemQueue(true) &&
           juce::Time::getMillisecondCounter() < end)
    {
    }
}
