#include "artwork/ArtworkPixels.h"

#include "artwork/ArtworkBaseImage.h"
#include "artwork/ArtworkUpscale.h"

#include <algorithm>
#include <thread>

namespace
{
// Bands small enough to even out rows of unequal cost, large enough to keep the hand-out cheap.
RowBands bandsOf(const ArtworkScene& scene)
{
    return {scene.width > 0 ? scene.height : 0, 8};
}
} // namespace

ArtworkPixels::ArtworkPixels(const ArtworkScene& sceneToRender, int threads)
    : renderedScene(sceneToRender), scratches(scratchesOf(renderedScene, random)),
      bands(bandsOf(sceneToRender)),
      base(juce::Image::RGB, sceneToRender.width, sceneToRender.height),
      doubled(juce::Image::RGB, 2 * sceneToRender.width, 2 * sceneToRender.height),
      baseBandDone(new std::atomic<bool>[static_cast<size_t>(std::max(bands.count(), 1))] {}),
      // Jobs 0 .. bands - 1 compute the base image's bands, the next as many double them.
      task(2 * bands.count(), threads - 1, [this](int job) { runJob(job); })
{
}

void ArtworkPixels::runJob(int job)
{
    const int band = job % bands.count();
    const int firstRow = bands.firstRow(band);
    const int endRow = bands.endRow(band);
    if (job < bands.count())
    {
        // Marked even when the rows fail, so that no doubling waits for ever; the failure
        // reaches take() all the same.
        struct MarkDone
        {
            std::atomic<bool>& done;
            ~MarkDone() { done.store(true, std::memory_order_release); }
        } mark{baseBandDone[static_cast<size_t>(band)]};
        renderBaseRows(renderedScene, base, firstRow, endRow);
        return;
    }
    // Every band of the base image was handed out before this job, so the ones it reads (its
    // own and its neighbours) are done or under way.
    for (int b = std::max(band - 1, 0); b <= std::min(band + 1, bands.count() - 1); ++b)
        while (!baseBandDone[static_cast<size_t>(b)].load(std::memory_order_acquire))
            std::this_thread::yield();
    const PackedRows source{base.row(0), base.lineStride(), base.width(), base.height()};
    doubleRows(source, firstRow, endRow, doubled);
    drawScratchesInRows(scratches, doubled, 2 * firstRow, 2 * endRow);
}

ArtworkPixels::Images ArtworkPixels::take()
{
    task.finish();
    Images images{base.toImage(), doubled.toImage(), random};
    if (images.scratched.isValid())
    {
        // The last column is the framework's own upscale, scratched again (the edge tables
        // give its pixels what they give them in a table over the whole image).
        drawLastColumnAsTheFramework(images.base, 2.0f, juce::Graphics::highResamplingQuality,
                                     images.scratched);
        juce::Graphics g(images.scratched);
        g.reduceClipRegion(images.scratched.getBounds().removeFromRight(1));
        drawScratches(g, scratches);
    }
    return images;
}
