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

namespace
{
// Rows of another image's pixels, as an image of their own. Every drawing step that writes to a
// software image tells the image's listeners, through a list that is not safe to walk from two
// threads at once; bands that shared one image raced on it, which now and then crashed or hung
// the rendering. Each band gets its own.
class RowsPixelData : public juce::ImagePixelData
{
public:
    RowsPixelData(const juce::Image::BitmapData& pixels, int top, int rows)
        : ImagePixelData(pixels.pixelFormat, pixels.width, rows), data(pixels.getLinePointer(top)),
          lineStride(pixels.lineStride), pixelStride(pixels.pixelStride)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }

    Ptr clone() override
    {
        juce::Image copy(pixelFormat, width, height, false);
        const juce::Image::BitmapData out(copy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.getLinePointer(y), data + y * lineStride,
                        static_cast<size_t>(width * pixelStride));
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode) override
    {
        const auto offset = static_cast<size_t>(x * pixelStride + y * lineStride);
        bitmap.data = data + offset;
        bitmap.size = static_cast<size_t>(height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
    }

private:
    juce::uint8* data;
    int lineStride;
    int pixelStride;
};
} // namespace

void drawInRowBands(juce::Image& target, int threads,
                    const std::function<void(juce::Graphics&)>& draw)
{
    const int height = target.getHeight();
    if (!target.isValid() || height <= 0)
        return;
    // One band per thread costs the least set-up; twice that evens out a slow thread.
    const int bands = std::clamp(2 * threads, 1, height);
    // Opened once here: the bands only write through its pixel pointer, into rows of their own.
    const juce::Image::BitmapData pixels(target, juce::Image::BitmapData::readWrite);
    shareJobs(bands, threads,
              [&](int band)
              {
                  const int top = band * height / bands;
                  const int bottom = (band + 1) * height / bands;
                  juce::Image rows(new RowsPixelData(pixels, top, bottom - top));
                  juce::Graphics g(rows);
                  g.setOrigin({0, -top});
                  draw(g);
              });
}
