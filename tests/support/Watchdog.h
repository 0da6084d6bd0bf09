#pragma once

// Guards a call that must not hang. A limit of tens of seconds leaves room for a slow, busy
// machine and the sanitizers; no test decides anything by how fast the call was (speed is for the
// benchmarks). When the call has not returned by then, the watchdog either releases it (when
// told how, the test then fails through fired()) or writes what was running and ends the
// program, as a call that never returns cannot be failed any other way.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace morthwick::test
{
class Watchdog
{
public:
    static constexpr std::chrono::seconds generousLimit{60};

    explicit Watchdog(std::string what, std::function<void()> release = {},
                      std::chrono::seconds limit = generousLimit)
        : description(std::move(what)), releaser(std::move(release)),
          thread([this, limit] { watch(limit); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        woken.notify_all();
        thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True once the limit passed and the call was released.
    bool fired() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return released;
    }

    const std::string& what() const { return description; }

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (woken.wait_for(lock, limit, [this] { return finished; }))
            return;
        if (!releaser)
        {
            std::fprintf(stderr, "\nStill running after %lld s, taken for a hang: %s\n",
                         static_cast<long long>(limit.count()), description.c_str());
            std::fflush(stderr);
            std::abort();
        }
        released = true;
        lock.unlock();
        releaser();
    }

    std::string description;
    std::function<void()> releaser;
    mutable std::mutex mutex;
    std::condition_variable woken;
    bool finished = false;
    bool released = false;
    std::thread thread;
};
} // namespace morthwick::test
