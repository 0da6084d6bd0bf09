/*
 * Holds raw pixel rows in one allocation laid out as the framework lays out its images, then hands
 * that allocation to a juce::Image without copying. toImage moves the buffer into
 * AdoptedPixelData, which serves bitmap views straight from it, copies it only when cloned and
 * reports a software image type. After that call the PixelRows holds no memory.
 */
#include "pixels/PixelRows.h"

#include <algorithm>
#include <cstring>

namespace
{
int bytesPerPixel(juce::Image::PixelFormat format)
{
    // RGB has three bytes and ARGB four; every other format is taken as one byte per pixel.
    return format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
}

// The framework's software image, but over memory it was given.
class AdoptedPixelData : public juce::ImagePixelData
{
public:
    AdoptedPixelData(juce::Image::PixelFormat format, int w, int h, int pixelBytes,
                     std::size_t rowBytes, std::unique_ptr<juce::uint8[]> pixels)
        : ImagePixelData(format, w, h), pixelStride(pixelBytes), lineStride(rowBytes),
          data(std::move(pixels))
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Drawing through the context changes the pixels, so listeners are told before the
        // renderer is made.
        sendDataChangeMessage();
        // The renderer draws into this same memory, through an image that shares this pixel data.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // The byte offset of pixel (x, y). With ARGB and a 400-byte stride, (2, 3) is at 2 * 4 + 3
        // * 400 = 1208.
        const auto offset = static_cast<std::size_t>(x) * static_cast<std::size_t>(pixelStride) +
                            static_cast<std::size_t>(y) * lineStride;
        bitmap.data = data.get() + offset;
        // The view runs from that offset to the end of the last row.
        bitmap.size = static_cast<std::size_t>(height) * lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = static_cast<int>(lineStride);
        bitmap.pixelStride = pixelStride;
        // Only views that can write count as a change.
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        // Copies row by row, because the new image's stride may differ from lineStride. Only width
        // * pixelStride bytes of each row are copied; the padding is not.
        juce::Image copy(juce::Image(pixelFormat, width, height, false, juce::SoftwareImageType()));
        const juce::Image::BitmapData out(copy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.getLinePointer(y),
                        data.get() + static_cast<std::size_t>(y) * lineStride,
                        static_cast<std::size_t>(width * pixelStride));
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

private:
    const int pixelStride;
    const std::size_t lineStride;
    std::unique_ptr<juce::uint8[]> data;
};
} // namespace

// Negative sizes count as 0, yet at least one pixel and one row are allocated. The stride is
// rounded up to a multiple of four: RGB at width 5 is 15 bytes, which becomes 16. The memory is
// left uninitialised.
PixelRows::PixelRows(juce::Image::PixelFormat pixelFormat, int width, int height)
    : format(pixelFormat), rowsWidth(std::max(width, 0)), rowsHeight(std::max(height, 0)),
      pixelStride(bytesPerPixel(pixelFormat)),
      // Rows start on four-byte boundaries, as in the framework's own images.
      stride((static_cast<std::size_t>(pixelStride) *
                  static_cast<std::size_t>(std::max(rowsWidth, 1)) +
              3) &
             ~static_cast<std::size_t>(3)),
      data(new juce::uint8[stride * static_cast<std::size_t>(std::max(rowsHeight, 1))])
{
}

juce::Image PixelRows::toImage()
{
    // A second call, or rows with no area, gives an invalid image; only this path moves the buffer
    // out.
    if (data == nullptr || rowsWidth <= 0 || rowsHeight <= 0)
        return {};
    return juce::Image(
        new AdoptedPixelData(format, rowsWidth, rowsHeight, pixelStride, stride, std::move(data)));
}
