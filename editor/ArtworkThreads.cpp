#include "ArtworkThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int artworkThreadCount()
{
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 8);
}

void forEachRowBand(int rows, int threads, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;

    // Bands small enough to even out rows of unequal cost, large enough to keep the hand-out
    // cheap.
    constexpr int bandRows = 8;
    const int bands = (rows + bandRows - 1) / bandRows;
    const int workers = std::clamp(threads, 1, bands);

    std::atomic<int> nextBand{0};
    const auto runBands = [&]
    {
        for (int band = nextBand.fetch_add(1); band < bands; band = nextBand.fetch_add(1))
            work(band * bandRows, std::min(rows, (band + 1) * bandRows));
    };

    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(workers - 1));
    for (int i = 1; i < workers; ++i)
    {
        // When the system refuses a thread, the threads already running share the rest.
        try
        {
            helpers.emplace_back(runBands);
        }
        catch (...)
        {
            break;
        }
    }
    runBands();
    for (auto& helper : helpers)
        helper.join();
}
