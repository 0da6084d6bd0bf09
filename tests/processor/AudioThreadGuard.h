#pragma once

// Counts, on the thread that arms it only, what a real-time thread must never do: system calls
// (writes and reads, polls, sleeps, yields, condition and semaphore waits) and waits for a mutex
// another thread holds (the time each such pthread_mutex_lock took). The host test program replaces
// those functions with counting ones that call the C library's own; the plug-in's library, loaded
// into the program, reaches them through the program. Heap allocations are counted by
// AllocationCounter.h.

#include <cstdint>

namespace morthwick::test
{
class AudioThreadGuard
{
public:
    AudioThreadGuard();
    ~AudioThreadGuard();
    AudioThreadGuard(const AudioThreadGuard&) = delete;
    AudioThreadGuard& operator=(const AudioThreadGuard&) = delete;

    // Counting stops and starts again with the scope (around each call of the plug-in).
    void pause();
    void resume();

    int systemCalls() const;
    // The name of the first system call counted, or nullptr.
    const char* firstSystemCall() const;
    // Every wait for a mutex another thread held; of those, the ones longer than
    // longestAllowedWaitMicroseconds, and the longest wait.
    int contendedWaits() const;
    int longWaits() const;
    double longestWaitMicroseconds() const;
};

constexpr double longestAllowedWaitMicroseconds = 100.0;

// False under the sanitizers, which bring their own versions of these functions.
bool countsSystemCalls();
} // namespace morthwick::test
