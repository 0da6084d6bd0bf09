/*
 * Runs a batch of numbered jobs on helper threads and on the owner's thread together. In runJobs,
 * each thread draws the next job number from one shared atomic counter until the number reaches
 * jobCount, so no job is handed out twice. The first exception a job throws is kept, and it stops
 * any further jobs from being handed out. finish() does the owner's share, joins the helpers and
 * throws that exception again.
 */
#include "pixels/BackgroundTask.h"

#include <algorithm>
#include <utility>

BackgroundTask::BackgroundTask(int jobs, int helpers, std::function<void(int)> jobWork)
    : work(std::move(jobWork)), jobCount(std::max(jobs, 0))
{
    // Never more helpers than jobs: with 3 jobs and 7 helpers only 3 threads start; a negative
    // count starts none.
    const int threads = std::min(helpers, jobCount);
    helperThreads.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i)
    {
        // When the system refuses a thread, the threads already running share the rest.
        try
        {
            helperThreads.emplace_back([this] { runJobs(); });
        }
        catch (...)
        {
            break;
        }
    }
}

BackgroundTask::~BackgroundTask()
{
    // Unfinished, the jobs not yet begun are dropped: their results are not wanted.
    next.store(jobCount);
    for (auto& helper : helperThreads)
        if (helper.joinable())
            helper.join();
}

void BackgroundTask::runJobs()
{
    // fetch_add gives each number to one thread only; once the counter reaches jobCount, every
    // thread's next draw ends its loop.
    for (int job = next.fetch_add(1); job < jobCount; job = next.fetch_add(1))
    {
        try
        {
            work(job);
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (failure == nullptr)
                failure = std::current_exception();
            // Pushing the counter to the end stops new jobs on every thread, while jobs already
            // running go on to their end.
            next.store(jobCount);
        }
    }
}

void BackgroundTask::finish()
{
    // The owner works through the remaining jobs as one more thread.
    runJobs();
    for (auto& helper : helperThreads)
        if (helper.joinable())
            helper.join();
    // Read only after every join, so no helper can still be writing it.
    if (failure != nullptr)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

int backgroundThreadCount()
{
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency reports 0 when the count is unknown, and the clamp turns that into 1.
    return std::clamp(cores, 1, 8);
}

void shareJobs(int jobs, int threads, const std::function<void(int)>& work)
{
    // The calling thread counts as one of `threads`: with threads = 4, three helpers start.
    BackgroundTask task(jobs, threads - 1, work);
    task.finish();
}

void shareRowBands(RowBands bands, int threads,
                   const std::function<void(int firstRow, int endRow)>& work)
{
    shareJobs(bands.count(), threads,
              [&](int band) { work(bands.firstRow(band), bands.endRow(band)); });
}
