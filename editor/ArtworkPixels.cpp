#include "ArtworkPixels.h"

#include "ArtworkBaseImage.h"
#include "ArtworkScratches.h"
#include "ArtworkUpscale.h"
#include "BackgroundTask.h"
#include "PixelRows.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Bands small enough to even out rows of unequal cost, large enough to keep the hand-out cheap.
constexpr int bandRows = 8;
} // namespace

BackdropPixels renderBackdropPixels(const ArtworkScene& scene, int threads)
{
    BackdropPixels pixels{{}, {}, juce::Random(scratchSeed)};
    if (scene.width <= 0 || scene.height <= 0)
        return pixels;
    const auto scratches = scratchesOf(scene, pixels.random);
    const int bands = (scene.height + bandRows - 1) / bandRows;
    PixelRows base(juce::Image::RGB, scene.width, scene.height);
    PixelRows doubled(juce::Image::RGB, 2 * scene.width, 2 * scene.height);
    // Per band of the base image: its rows are written.
    const auto baseBandDone = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(bands));

    // Jobs 0 .. bands - 1 compute the base image's bands, the next as many double and scratch
    // them. Every band of the base image is handed out before any doubling, so the bands a
    // doubling reads (its own and its neighbours) are done or under way.
    shareJobs(
        2 * bands, threads,
        [&](int job)
        {
            const int band = job % bands;
            const int firstRow = band * bandRows;
            const int endRow = std::min(scene.height, firstRow + bandRows);
            if (job < bands)
            {
                // Marked even when the rows fail, so that no doubling waits for ever; the
                // failure reaches the caller all the same.
                struct MarkDone
                {
                    std::atomic<bool>& done;
                    ~MarkDone() { done.store(true, std::memory_order_release); }
                } mark{baseBandDone[static_cast<size_t>(band)]};
                renderBaseRows(scene, base, firstRow, endRow);
                return;
            }
            for (int b = std::max(band - 1, 0); b <= std::min(band + 1, bands - 1); ++b)
                while (!baseBandDone[static_cast<size_t>(b)].load(std::memory_order_acquire))
                    std::this_thread::yield();
            const PackedRows source{base.row(0), base.lineStride(), base.width(), base.height()};
            doubleRows(source, firstRow, endRow, doubled);
            drawScratchesInRows(scratches, doubled, 2 * firstRow, 2 * endRow);
        });

    pixels.base = base.toImage();
    pixels.scratched = doubled.toImage();
    // The last column is the framework's own upscale, scratched again (the edge tables give its
    // pixels what they give them in a table over the whole image).
    drawLastColumnAsTheFramework(pixels.base, pixels.scratched);
    juce::Graphics g(pixels.scratched);
    g.reduceClipRegion(pixels.scratched.getBounds().removeFromRight(1));
    drawScratches(g, scratches);
    return pixels;
}
