#include "ArtworkThreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

int artworkThreadCount()
{
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 8);
}

namespace
{
// Hands the jobs 0 .. jobs - 1 out one at a time to up to `threads` threads (the calling thread
// is one of them) and returns when every job is done.
void shareJobs(int jobs, int threads, const std::function<void(int)>& work)
{
    const int workers = std::clamp(threads, 1, std::max(jobs, 1));
    std::atomic<int> nextJob{0};
    const auto runJobs = [&]
    {
        for (int job = nextJob.fetch_add(1); job < jobs; job = nextJob.fetch_add(1))
            work(job);
    };

    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(workers - 1));
    for (int i = 1; i < workers; ++i)
    {
        // When the system refuses a thread, the threads already running share the rest.
        try
        {
            helpers.emplace_back(runJobs);
        }
        catch (...)
        {
            break;
        }
    }
    runJobs();
    for (auto& helper : helpers)
        helper.join();
}
} // namespace

void forEachRowBand(int rows, int threads, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;

    // Bands small enough to even out rows of unequal cost, large enough to keep the hand-out
    // cheap.
    constexpr int bandRows = 8;
    const int bands = (rows + bandRows - 1) / bandRows;
    shareJobs(bands, threads,
              [&](int band) { work(band * bandRows, std::min(rows, (band + 1) * bandRows)); });
}

void drawInRowBands(juce::Image& target, int threads,
                    const std::function<void(juce::Graphics&)>& draw)
{
    const int width = target.getWidth();
    const int height = target.getHeight();
    if (!target.isValid() || height <= 0)
        return;

    // Each band is drawn into an image of its own and copied in afterwards on this thread: every
    // drawing context made on an image tells that image's listeners through a list that only one
    // thread may walk at a time, so two threads must never draw into the same image.
    // One band per thread costs the least set-up; twice that evens out a slow thread.
    const int bands = std::clamp(2 * threads, 1, height);
    const auto bandTop = [&](int band) { return band * height / bands; };
    std::vector<juce::Image> drawn(static_cast<size_t>(bands));
    {
        const juce::Image::BitmapData before(target, juce::Image::BitmapData::readOnly);
        shareJobs(
            bands, threads,
            [&](int band)
            {
                const int top = bandTop(band);
                const int rows = bandTop(band + 1) - top;
                juce::Image image(target.getFormat(), width, rows, false,
                                  juce::SoftwareImageType());
                {
                    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
                    for (int row = 0; row < rows; ++row)
                        std::memcpy(pixels.getLinePointer(row), before.getLinePointer(top + row),
                                    static_cast<size_t>(width * pixels.pixelStride));
                }
                {
                    juce::Graphics g(image);
                    g.setOrigin({0, -top});
                    draw(g);
                }
                drawn[static_cast<size_t>(band)] = std::move(image);
            });
    }

    const juce::Image::BitmapData after(target, juce::Image::BitmapData::writeOnly);
    for (int band = 0; band < bands; ++band)
    {
        const juce::Image::BitmapData pixels(drawn[static_cast<size_t>(band)],
                                             juce::Image::BitmapData::readOnly);
        const int top = bandTop(band);
        for (int row = 0; row < pixels.height; ++row)
            std::memcpy(after.getLinePointer(top + row), pixels.getLinePointer(row),
                        static_cast<size_t>(width * after.pixelStride));
    }
}
