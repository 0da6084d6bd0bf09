#pragma once

// What the window paints when one window unit is one device pixel, made with the framework's
// own image drawing from the double-resolution images: the backdrop, the backdrop under the
// title with the title's fixed offset copy on it, and the title. A repaint of the title (one per
// refresh tick) then costs two plain image copies instead of resampling the backdrop and both
// title copies, with the pixels those draws give. Also where the title's two copies go and how
// strongly each is drawn, at any scale.

#include "artwork/ArtworkRenderer.h"

struct ArtworkAtWindowScale
{
    // What they were made from.
    ArtworkImages images;
    juce::Rectangle<int> titleArea;
    int width = 0;
    int height = 0;

    juce::Image backdrop;
    juce::Image underlay; // null when the title has no image
    juce::Point<int> underlayPosition;
    juce::Image title;
};

// The window-scale artwork of a window of `width` x `height` whose title sits in `titleArea`,
// painted from `images`.
ArtworkAtWindowScale artworkAtWindowScale(const ArtworkImages& images,
                                          juce::Rectangle<int> titleArea, int width, int height);

// Whether `copies` were made from these images for this window.
bool madeFor(const ArtworkAtWindowScale& copies, const ArtworkImages& images,
             juce::Rectangle<int> titleArea, int width, int height);

// Where the title's two copies go, in window units: the flickering one over the title with its
// drips, the fixed fainter one offset from it (both as the layout says).
juce::Rectangle<float> titleBox(juce::Rectangle<int> titleArea);
juce::Rectangle<float> offsetTitleBox(juce::Rectangle<int> titleArea);
// The fixed copy is drawn in black at this opacity.
constexpr float offsetTitleOpacity = 0.65f;
void drawOffsetTitle(juce::Graphics& g, const juce::Image& overlay, juce::Rectangle<float> box);

// The opacity of the flickering copy: 1 - 0.6 flicker, within 0.45 .. 1.
float titleOpacity(float flicker);
// The alpha byte the framework draws that copy with: two flickers with the same byte paint the
// same pixels.
juce::uint8 titleAlpha(float flicker);
