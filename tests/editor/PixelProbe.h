#pragma once

// Small helpers for the drawing tests: paint into a cleared image and compare sampled pixels
// with expected colours.

#include "HoverWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace pixelprobe
