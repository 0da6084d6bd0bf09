#pragma once

// Rows of pixels in memory of their own, laid out as the framework lays out a software image.
// Helper threads fill them, each row from one thread, before any image holds them; then one image
// takes them over without a copy. The memory is not cleared when it is made, so each page is
// first touched by the thread that fills it (on this kind of machine a fresh page costs more than
// the pixels written to it).

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>

class PixelRows
{
public:
    PixelRows(juce::Image::PixelFormat format, int width, int height);

    int width() const { return rowsWidth; }
    int height() const { return rowsHeight; }
    std::size_t lineStride() const { return stride; }
    juce::uint8* row(int y) { return data.get() + static_cast<std::size_t>(y) * stride; }

    // An image over the rows, which it takes over; every row must have been written. Once only,
    // and only when no helper touches the rows any more.
    juce::Image toImage();

private:
    juce::Image::PixelFormat format;
    int rowsWidth;
    int rowsHeight;
    int pixelStride;
    std::size_t stride;
    std::unique_ptr<juce::uint8[]> data;
};
