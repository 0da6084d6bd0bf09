#pragma once

// The editor's one way of working off the message thread: a batch of jobs that helper threads
// start on at once and that the owner finishes, taking the jobs that are left on its own thread.
// Whoever owns the batch owns the work: it is finished by finish() or by the destructor (which
// hands out no new job), so nothing it uses may go away before it.
//
// A job writes plain values into rows of memory given to it alone (PixelRows), and reads only
// what no one writes meanwhile (an image's pixels through bitmap data its owner opened). It never
// makes a Graphics or uses a font. A Graphics holds the default typeface, and the message thread
// clears the typeface cache whenever a look-and-feel of the window is made or goes; a Graphics
// on a helper would then be the typeface's last owner and destroy it, and with it a FreeType
// face, while the message thread goes on using FreeType.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundTask
{
public:
    // Starts up to `helpers` threads on jobs 0 .. jobs - 1 (fewer when the system refuses
    // threads; with none, finish() does every job).
    BackgroundTask(int jobs, int helpers, std::function<void(int)> work);
    ~BackgroundTask();

    // Takes the jobs not yet begun on the calling thread, waits for the helpers, and throws
    // again the first exception a job threw. Once only.
    void finish();

    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

private:
    void runJobs();

    const std::function<void(int)> work;
    const int jobCount;
    std::atomic<int> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    std::vector<std::thread> helperThreads;
};

// The number of threads the editor's shared work uses: the machine's cores, at most eight, at
// least one.
int backgroundThreadCount();

// Jobs 0 .. jobs - 1 shared among `threads` threads, the calling thread one of them; returns
// when every job is done.
void shareJobs(int jobs, int threads, const std::function<void(int)>& work);

// Rows 0 .. rows - 1 cut into bands of bandRows rows (the last one shorter), a band being a job.
struct RowBands
{
    int rows = 0;
    int bandRows = 1;

    int count() const { return rows > 0 ? (rows + bandRows - 1) / bandRows : 0; }
    int firstRow(int band) const { return band * bandRows; }
    int endRow(int band) const { return std::min(rows, (band + 1) * bandRows); }
};

// Every band's rows firstRow .. endRow - 1 given to `work`, the bands shared as shareJobs
// shares jobs.
void shareRowBands(RowBands bands, int threads,
                   const std::function<void(int firstRow, int endRow)>& work);
