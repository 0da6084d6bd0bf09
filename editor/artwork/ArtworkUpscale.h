#pragma once

// The backdrop's base image at exactly twice its size. Each pixel centre of the result lies a
// quarter of a source pixel from the nearest source pixel centre in each direction, so every
// result pixel blends the four nearest source pixels with the weights 9, 3, 3 and 1 sixteenths,
// rounded to the nearest level; along the borders the missing neighbours are the border pixels
// themselves. That is the bilinear resampling of the framework's high-quality stretched draw at
// this one scale, computed with fixed integer weights instead of a general transform, which
// makes it several times faster. Only the last column is the framework's own draw, whose
// coverage of it stops just short of full, as the window has always shown it.

#include "pixels/PixelRows.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// An RGB image of twice the size (null for a null image), bands of rows shared among `threads`
// threads (the calling thread included). Any other pixel format is converted to RGB first.
juce::Image doubledImage(const juce::Image& base, int threads);

// The same in parts, for work that computes the source rows itself: packed RGB source rows, the
// rows firstRow .. endRow - 1 of the result's rows doubled into rows 2 firstRow .. 2 endRow - 1
// of `doubled` (which needs source rows firstRow - 1 .. endRow, clamped to the image), then the
// last column from the framework's draw of the whole source, once the result is an image.
// That last step also serves other scales: the result's last column as the framework draws the
// source scaled by `scale` with `quality`.
struct PackedRows
{
    const juce::uint8* first = nullptr;
    std::size_t lineStride = 0;
    int width = 0;
    int height = 0;

    const juce::uint8* row(int y) const { return first + static_cast<std::size_t>(y) * lineStride; }
};
void doubleRows(const PackedRows& source, int firstRow, int endRow, PixelRows& doubled);
void drawLastColumnAsTheFramework(const juce::Image& source, float scale,
                                  juce::Graphics::ResamplingQuality quality, juce::Image& result);
