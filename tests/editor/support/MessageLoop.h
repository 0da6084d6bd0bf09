#pragma once

// Lets posted calls, asynchronous button clicks and text-field callbacks run in a test, for a
// given time. The shared code is built without JUCE's modal loops, so runDispatchLoopUntil may
// not exist; the message queue is then pumped directly, as that loop would do it.

#include <juce_events/juce_events.h>

#if !JUCE_MODAL_LOOPS_PERMITTED
namespace juce
{
// JUCE's own dispatcher for one message of the platform queue (Linux and Windows).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
#endif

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
