// The editor's background work: every job done exactly once, on the helpers and the finishing
// thread alike; a failure passed on to the owner; an unfinished task that goes away begins no
// new job and waits for the ones under way, so nothing they use goes away under them.

#include "pixels/BackgroundTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

TEST(BackgroundTask, EveryJobRunsOnceWhateverTheHelpers)
{
    for (const int helpers : {0, 1, 3, 8, 40})
    {
        SCOPED_TRACE(helpers);
        constexpr int jobs = 37;
        std::vector<std::atomic<int>> runs(jobs);
        std::mutex lock;
        std::set<std::thread::id> threads;
        BackgroundTask task(jobs, helpers,
                            [&](int job)
                            {
                                ++runs[static_cast<size_t>(job)];
                                const std::lock_guard<std::mutex> guard(lock);
                                threads.insert(std::this_thread::get_id());
                            });
        task.finish();
        for (int job = 0; job < jobs; ++job)
            EXPECT_EQ(runs[static_cast<size_t>(job)].load(), 1) << "job " << job;
        EXPECT_LE(threads.size(), static_cast<size_t>(helpers + 1));
    }
}

TEST(BackgroundTask, AFailureIsThrownByFinish)
{
    for (const int helpers : {0, 3})
    {
        SCOPED_TRACE(helpers);
        BackgroundTask task(20, helpers,
                            [](int job)
                            {
                                if (job == 7)
                                    throw std::runtime_error("no memory for the rows");
                            });
        EXPECT_THROW(task.finish(), std::runtime_error);
    }
    shareJobs(0, 4, [](int) { FAIL() << "no job to run"; });
}

TEST(BackgroundTask, GoingAwayUnfinishedWaitsForTheJobsUnderWayAndBeginsNoOther)
{
    constexpr int jobs = 64;
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    {
        BackgroundTask task(jobs, 2,
                            [&](int)
                            {
                                ++begun;
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                ++ended;
                            });
        while (begun.load() == 0)
            std::this_thread::yield();
    }
    // Every job begun has ended by now, and far from all of them began.
    const int ends = ended.load();
    EXPECT_EQ(ends, begun.load());
    EXPECT_LT(ends, jobs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(begun.load(), ends);
}

// Bands cover every row once, in order and without overlap, whatever the rows left over.
TEST(BackgroundTask, RowBandsCoverEveryRowOnce)
{
    for (const auto& [rows, bandRows] :
         {std::pair{0, 8}, std::pair{1, 8}, std::pair{8, 8}, std::pair{9, 8}, std::pair{850, 16}})
    {
        SCOPED_TRACE(std::to_string(rows) + " rows in bands of " + std::to_string(bandRows));
        std::vector<std::atomic<int>> covered(static_cast<size_t>(rows));
        shareRowBands({rows, bandRows}, 4,
                      [&](int firstRow, int endRow)
                      {
                          EXPECT_LT(firstRow, endRow);
                          ASSERT_LE(endRow, rows);
                          EXPECT_LE(endRow - firstRow, bandRows);
                          for (int row = firstRow; row < endRow; ++row)
                              ++covered[static_cast<size_t>(row)];
                      });
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(covered[static_cast<size_t>(row)].load(), 1) << "row " << row;
    }
}
