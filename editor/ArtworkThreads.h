#pragma once

// Shares a run of rows among worker threads for the artwork's per-pixel passes. Each row is
// computed by exactly one thread and by the same code whatever the thread count, so the result
// does not depend on how many threads there are.

#include <juce_graphics/juce_graphics.h>

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

// The number of threads the artwork uses: the machine's cores, at most eight, at least one.
int artworkThreadCount();

// Calls work(firstRow, endRow) for consecutive bands of rows that cover 0 .. rows - 1, on up to
// `threads` threads (the calling thread is one of them); returns when every band is done.
void forEachRowBand(int rows, int threads, const std::function<void(int, int)>& work);

// Paints `target` with the framework's own drawing, in horizontal bands on up to `threads`
// threads: each band is drawn through an image of its own over the target's rows, in which
// draw(g) paints the whole picture in the target's coordinates. A draw that
// depends only on the pixel it writes (an image draw, a fill) gives the same pixels as one Graphics
// over the whole target.
void drawInRowBands(juce::Image& target, int threads,
                    const std::function<void(juce::Graphics&)>& draw);

// A result computed on a thread of its own while the caller goes on with other work; take(),
// called once, waits for it. When the system refuses a thread, take() computes it on the
// calling thread; an exception thrown by the work is thrown again by take(). Destroying it
// waits for the work.
template <typename Result> class BackgroundResult
{
public:
    explicit BackgroundResult(std::function<Result()> work) : job(std::move(work))
    {
        try
        {
            worker = std::thread([this] { run(); });
        }
        catch (...)
        {
        }
    }

    ~BackgroundResult()
    {
        if (worker.joinable())
            worker.join();
    }

    Result take()
    {
        if (worker.joinable())
            worker.join();
        else if (!result.has_value() && failure == nullptr)
            run();
        if (failure != nullptr)
            std::rethrow_exception(std::exchange(failure, nullptr));
        Result taken = std::move(*result);
        result.reset();
        return taken;
    }

    BackgroundResult(const BackgroundResult&) = delete;
    BackgroundResult& operator=(const BackgroundResult&) = delete;

private:
    void run()
    {
        try
        {
            result.emplace(job());
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }

    std::function<Result()> job;
    std::optional<Result> result;
    std::exception_ptr failure;
    std::thread worker;
};
