#pragma once

// Small helpers for the drawing tests: paint into a cleared image or snapshot a component, compare
// sampled pixels with expected colours, and compare whole images.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace pixelprobe
{
inline juce::Image paintInto(int width, int height,
                             const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    paint(g);
    return image;
}

// The pixel under a point given in the logical coordinates of an image drawn at `scale`.
inline juce::Colour at(const juce::Image& image, float x, float y, float scale)
{
    return image.getPixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

inline juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Each of red, green and blue within `tolerance` of the expected colour's.
inline ::testing::AssertionResult rgbNear(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const int dr = std::abs(int(actual.getRed()) - int(expected.getRed()));
    const int dg = std::abs(int(actual.getGreen()) - int(expected.getGreen()));
    const int db = std::abs(int(actual.getBlue()) - int(expected.getBlue()));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << actual.toDisplayString(true) << " is not near "
           << expected.toDisplayString(true) << " (tolerance " << tolerance << ")";
}

// How many pixels of an area, clipped to the image, pass a test of their colour.
template <typename ColourTest>
int countPixels(const juce::Image& image, juce::Rectangle<int> area, ColourTest&& passes)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += passes(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

// Every pixel fully transparent: nothing was drawn.
inline ::testing::AssertionResult isBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto alpha = image.getPixelAt(x, y).getAlpha(); alpha != 0)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " has alpha " << int(alpha);
    return ::testing::AssertionSuccess();
}

// The largest difference of red, green or blue between two images of the same size, over every
// pixel.
inline int largestChannelDifference(const juce::Image& a, const juce::Image& b)
{
    EXPECT_EQ(a.getBounds(), b.getBounds());
    int largest = 0;
    for (int y = 0; y < std::min(a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min(a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            largest = std::max({largest, std::abs(int(p.getRed()) - int(q.getRed())),
                                std::abs(int(p.getGreen()) - int(q.getGreen())),
                                std::abs(int(p.getBlue()) - int(q.getBlue()))});
        }
    return largest;
}

// The same colour at every pixel.
inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The same size, pixel format and bytes: stricter than sameImage, which compares the colours
// the bytes stand for.
inline bool sameBytes(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = size_t(a.getWidth() * da.pixelStride);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), rowBytes) != 0)
            return false;
    return true;
}
} // namespace pixelprobe
