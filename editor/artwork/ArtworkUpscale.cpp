#include "artwork/ArtworkUpscale.h"

#include "pixels/ArtworkLanes.h"
#include "pixels/BackgroundTask.h"
#include "pixels/PixelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int channels = 3; // bytes of a juce::PixelRGB

// One source row blended horizontally, twice as wide: for each source pixel, three times it
// plus its left neighbour (the result pixel on its left half) and three times it plus its right
// neighbour (the one on its right half), channel by channel as the row stores them. At most
// 4 x 255, so 16 bits hold it.
void widenRow(const juce::uint8* row, int width, std::uint16_t* wide)
{
    for (int x = 0; x < width; ++x)
    {
        const auto* centre = row + x * channels;
        const auto* left = x > 0 ? centre - channels : centre;
        const auto* right = x + 1 < width ? centre + channels : centre;
        auto* out = wide + 2 * x * channels;
        for (int c = 0; c < channels; ++c)
        {
            const auto thrice = static_cast<std::uint16_t>(3 * centre[c]);
            out[c] = static_cast<std::uint16_t>(thrice + left[c]);
            out[channels + c] = static_cast<std::uint16_t>(thrice + right[c]);
        }
    }
}

// A result row from the widened source row nearest to it and the one beyond: (3 near + far +
// 8) / 16, rounded down, which rounds the sixteenths-weighted sum to the nearest level. At most
// 16 x 255 + 8 before the shift, so the 16-bit lanes hold it.
void blendRows(const std::uint16_t* near, const std::uint16_t* far, int count, juce::uint8* out)
{
    using namespace artwork_lanes;
    const Halves half = splatHalves(8);
    const auto blend = [&](int at)
    {
        const Halves a = loadHalves(near + at);
        return shiftRight(a + a + a + (loadHalves(far + at) + half), 4);
    };
    int i = 0;
    for (; i + 16 <= count; i += 16)
        storeBytes(out + i, blend(i), blend(i + 8));
    for (; i < count; ++i)
        out[i] = static_cast<juce::uint8>((3 * near[i] + far[i] + 8) >> 4);
}

// The widened source rows around the one being blended, each made once: the row itself and its
// neighbours above and below, clamped to the image. Three rows of the widest window stay well
// below the size at which the allocator maps fresh pages for each band.
class WideRows
{
public:
    WideRows(const PackedRows& pixels, int firstRow)
        : source(pixels), length(2 * pixels.width * channels), rows(3 * static_cast<size_t>(length))
    {
        for (int y = firstRow - 1; y <= firstRow + 1; ++y)
            widen(y);
        centre = firstRow;
    }

    // Moves on to the next source row.
    void advance()
    {
        ++centre;
        widen(centre + 1);
    }

    const std::uint16_t* above() const { return slot(centre - 1); }
    const std::uint16_t* at() const { return slot(centre); }
    const std::uint16_t* below() const { return slot(centre + 1); }
    int size() const { return length; }

private:
    int clamped(int y) const { return std::clamp(y, 0, source.height - 1); }

    // Rows are kept by their position modulo three; a clamped row is simply widened again.
    void widen(int y)
    {
        widenRow(source.row(clamped(y)), source.width,
                 rows.data() + static_cast<size_t>((y + 3) % 3) * static_cast<size_t>(length));
    }

    const std::uint16_t* slot(int y) const
    {
        return rows.data() + static_cast<size_t>((y + 3) % 3) * static_cast<size_t>(length);
    }

    const PackedRows& source;
    int length;
    std::vector<std::uint16_t> rows;
    int centre = 0;
};

} // namespace

void doubleRows(const PackedRows& source, int firstRow, int endRow, PixelRows& doubled)
{
    // Source row y gives result rows 2y (its upper half, blended with the row above) and 2y + 1
    // (its lower half, blended with the row below).
    WideRows wide(source, firstRow);
    for (int y = firstRow; y < endRow; ++y)
    {
        if (y > firstRow)
            wide.advance();
        blendRows(wide.at(), wide.above(), wide.size(), doubled.row(2 * y));
        blendRows(wide.at(), wide.below(), wide.size(), doubled.row(2 * y + 1));
    }
}

// The framework's stretched draw covers the last column of its target 1/256 short of full, which
// leaves that column up to two levels darker than a filter gives it (the content below it is
// black). The window has always been painted from that draw, so the column is taken from it: the
// framework draws the source at `scale` into an image whose right edge is the result's.
void drawLastColumnAsTheFramework(const juce::Image& source, float scale,
                                  juce::Graphics::ResamplingQuality quality, juce::Image& result)
{
    const int width = result.getWidth();
    const int height = result.getHeight();
    const int columns = std::min(2, width);
    juce::Image edge(juce::Image::RGB, columns, height, true);
    {
        juce::Graphics g(edge);
        g.setImageResamplingQuality(quality);
        g.drawImageTransformed(source, juce::AffineTransform::scale(scale).translated(
                                           static_cast<float>(columns - width), 0.0f));
    }
    const juce::Image::BitmapData from(edge, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(result, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < height; ++y)
        std::memcpy(to.getPixelPointer(width - 1, y), from.getPixelPointer(columns - 1, y),
                    static_cast<size_t>(channels));
}

juce::Image doubledImage(const juce::Image& base, int threads)
{
    if (!base.isValid())
        return {};
    const auto rgb = base.convertedToFormat(juce::Image::RGB);
    // Opened here, read only: the jobs read the source's rows through it and write rows of
    // their own.
    const juce::Image::BitmapData from(rgb, juce::Image::BitmapData::readOnly);
    // The widening and blending read and write whole rows of packed pixels.
    jassert(from.pixelStride == channels);
    const PackedRows source{from.data, static_cast<size_t>(from.lineStride), from.width,
                            from.height};
    PixelRows doubled(juce::Image::RGB, 2 * from.width, 2 * from.height);
    shareRowBands({from.height, 8}, threads,
                  [&](int firstRow, int endRow) { doubleRows(source, firstRow, endRow, doubled); });
    auto result = doubled.toImage();
    drawLastColumnAsTheFramework(rgb, 2.0f, juce::Graphics::highResamplingQuality, result);
    return result;
}
