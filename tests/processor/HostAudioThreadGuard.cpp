/*
 * Counts calls that enter the kernel or block, and times waits for a mutex another thread holds,
 * but only on a thread where a guard is armed. When counting is on, this file defines write, read,
 * poll, the sleeps, sched_yield, the condition and semaphore waits and pthread_mutex_lock itself,
 * so calls to them reach these definitions. Each one records the call through noteCall and then
 * forwards to the next definition of that name, found with dlsym. All counters are thread_local,
 * so a guard sees only its own thread, and other threads pay only for the forwarding. The
 * constructor zeroes the counters and arms them; pause and resume switch arming without clearing
 * anything.
 */
#include "AudioThreadGuard.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers install their own versions of these functions, so counting is switched off and
// countsSystemCalls returns false.
#define MORTHWICK_COUNT_SYSTEM_CALLS 0
#else
#define MORTHWICK_COUNT_SYSTEM_CALLS 1
#endif

#if MORTHWICK_COUNT_SYSTEM_CALLS
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>
#endif

namespace
{
// Plain thread-locals of the program: reaching them takes no allocation and no call.
thread_local bool armed = false;
thread_local int calls = 0;
thread_local const char* firstCall = nullptr;
thread_local int contendedWaitCount = 0;
thread_local int longWaitCount = 0;
thread_local std::int64_t longestWaitNs = 0;

#if MORTHWICK_COUNT_SYSTEM_CALLS
void noteCall(const char* name)
{
    // Threads that are not armed, which includes every thread without a guard, record nothing.
    if (!armed)
        return;
    // The post-increment keeps only the first name. For example, write and then poll leave calls
    // at 2 and firstCall at "write".
    if (calls++ == 0)
        firstCall = name;
}

std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t); // the vDSO: no system call
    // For example, 2 s and 500 ns give 2000000500.
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The C library's own function, looked up once (a race only looks it up twice).
template <typename Function> Function real(Function& cache, const char* name)
{
    // RTLD_NEXT finds the definition that comes after this one in lookup order, so a wrapper never
    // calls itself.
    if (cache == nullptr)
        cache = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return cache;
}
#endif
} // namespace

#if MORTHWICK_COUNT_SYSTEM_CALLS
extern "C"
{
    ssize_t write(int fd, const void* data, size_t size)
    {
        // This function-local static holds the resolved pointer for this wrapper only.
        static ssize_t (*original)(int, const void*, size_t) = nullptr;
        noteCall("write");
        return real(original, "write")(fd, data, size);
    }
    ssize_t read(int fd, void* data, size_t size)
    {
        static ssize_t (*original)(int, void*, size_t) = nullptr;
        noteCall("read");
        return real(original, "read")(fd, data, size);
    }
    int poll(pollfd* fds, nfds_t count, int timeout)
    {
        static int (*original)(pollfd*, nfds_t, int) = nullptr;
        noteCall("poll");
        return real(original, "poll")(fds, count, timeout);
    }
    int nanosleep(const timespec* duration, timespec* remaining)
    {
        static int (*original)(const timespec*, timespec*) = nullptr;
        noteCall("nanosleep");
        return real(original, "nanosleep")(duration, remaining);
    }
    int clock_nanosleep(clockid_t clock, int flags, const timespec* duration, timespec* remaining)
    {
        static int (*original)(clockid_t, int, const timespec*, timespec*) = nullptr;
        noteCall("clock_nanosleep");
        return real(original, "clock_nanosleep")(clock, flags, duration, remaining);
    }
    int usleep(useconds_t microseconds)
    {
        static int (*original)(useconds_t) = nullptr;
        noteCall("usleep");
        return real(original, "usleep")(microseconds);
    }
    int sched_yield()
    {
        static int (*original)() = nullptr;
        noteCall("sched_yield");
        return real(original, "sched_yield")();
    }
    int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static int (*original)(pthread_cond_t*, pthread_mutex_t*) = nullptr;
        noteCall("pthread_cond_wait");
        return real(original, "pthread_cond_wait")(condition, mutex);
    }
    int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                               const timespec* until)
    {
        static int (*original)(pthread_cond_t*, pthread_mutex_t*, const timespec*) = nullptr;
        noteCall("pthread_cond_timedwait");
        return real(original, "pthread_cond_timedwait")(condition, mutex, until);
    }
    int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                               const timespec* until)
    {
        static int (*original)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*) =
            nullptr;
        noteCall("pthread_cond_clockwait");
        return real(original, "pthread_cond_clockwait")(condition, mutex, clock, until);
    }
    int sem_wait(sem_t* semaphore)
    {
        static int (*original)(sem_t*) = nullptr;
        noteCall("sem_wait");
        return real(original, "sem_wait")(semaphore);
    }
    int sem_timedwait(sem_t* semaphore, const timespec* until)
    {
        static int (*original)(sem_t*, const timespec*) = nullptr;
        noteCall("sem_timedwait");
        return real(original, "sem_timedwait")(semaphore, until);
    }
    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        static int (*original)(pthread_mutex_t*) = nullptr;
        static int (*tryOriginal)(pthread_mutex_t*) = nullptr;
        auto* lock = real(original, "pthread_mutex_lock");
        // A mutex that is free costs no wait: only one held by another thread is timed, so that
        // the thread's own preemption on a busy machine is not taken for a wait.
        if (!armed || real(tryOriginal, "pthread_mutex_trylock")(mutex) == 0)
            return armed ? 0 : lock(mutex);
        // This is reached only when armed and the trylock failed, so the mutex is not held yet;
        // lock below acquires it, and its duration is the wait.
        ++contendedWaitCount;
        const auto start = nowNs();
        const int result = lock(mutex);
        const auto waited = nowNs() - start;
        if (waited > longestWaitNs)
            longestWaitNs = waited;
        // The bound is in microseconds and is scaled here to nanoseconds. For example, a bound of
        // 100 counts any wait over 100000 ns as long.
        if (double(waited) > morthwick::test::longestAllowedWaitMicroseconds * 1000.0)
            ++longWaitCount;
        return result;
    }
}
#endif

namespace morthwick::test
{
// Every counter is cleared before arming, so a new guard reports nothing carried over from earlier
// guards on the same thread.
AudioThreadGuard::AudioThreadGuard()
{
    calls = 0;
    firstCall = nullptr;
    contendedWaitCount = 0;
    longWaitCount = 0;
    longestWaitNs = 0;
    armed = true;
}

// Disarming leaves the counts in place to be read.
AudioThreadGuard::~AudioThreadGuard()
{
    armed = false;
}

// The counts are kept, so measured stretches separated by pause and resume add up.
void AudioThreadGuard::pause()
{
    armed = false;
}

void AudioThreadGuard::resume()
{
    armed = true;
}

int AudioThreadGuard::systemCalls() const
{
    return calls;
}

const char* AudioThreadGuard::firstSystemCall() const
{
    return firstCall;
}

int AudioThreadGuard::contendedWaits() const
{
    return contendedWaitCount;
}

int AudioThreadGuard::longWaits() const
{
    return longWaitCount;
}

double AudioThreadGuard::longestWaitMicroseconds() const
{
    // This converts nanoseconds to microseconds; for example, 1500 ns gives 1.5.
    return double(longestWaitNs) / 1000.0;
}

bool countsSystemCalls()
{
    // This tells callers whether the wrappers above exist in this build, so tests can skip when
    // they do not.
    return MORTHWICK_COUNT_SYSTEM_CALLS != 0;
}
} // namespace morthwick::test
