#pragma once

// The finished artwork, shared by every editor of the process and keyed by scene and scale: the
// images of the last scene rendered, at twice the window's resolution, and what painting them at
// the window's own scale draws. An editor that opens again at the same size takes them instead
// of rendering them anew. Images are shared, never changed after they are made, and released
// when the GUI shuts down.

#include "ArtworkRenderer.h"

#include <memory>

// The images of the scene, rendered on all artwork threads unless the cache holds them. A
// rendering of the scene that startCachedArtwork began is finished instead of starting anew.
ArtworkImages cachedArtwork(const ArtworkScene& scene);

// Begins the rendering of a scene whose images are wanted soon, unless the cache holds them or
// that rendering is under way: the part that uses no font runs on the artwork threads while the
// caller goes on, and the next cachedArtwork of the scene finishes it. Message thread only,
// like the rest of the cache.
void startCachedArtwork(const ArtworkScene& scene);

// Whether the cache holds the scene's images or a rendering of it is under way.
bool cachedOrUnderWay(const ArtworkScene& scene);

// What the window paints when one window unit is one device pixel, made with the framework's
// own image drawing from the double-resolution images: the backdrop, the backdrop under the
// title with the title's fixed offset copy on it, and the title. A repaint of the title (one per
// refresh tick) then costs two plain image copies instead of resampling the backdrop and both
// title copies, with the pixels those draws give.
struct ArtworkAtWindowScale
{
    juce::Image backdrop;
    juce::Image underlay; // null when the title has no image
    juce::Point<int> underlayPosition;
    juce::Image title;
};

// The window-scale artwork of a window of `width` x `height` whose title sits in `titleArea`,
// painted from `images`: kept with the scene when the images are the cache's, made anew
// otherwise.
std::shared_ptr<const ArtworkAtWindowScale>
cachedArtworkAtWindowScale(const ArtworkImages& images, juce::Rectangle<int> titleArea, int width,
                           int height);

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

// The scene of the images held now (an empty scene when there are none).
ArtworkScene cachedArtworkScene();

// Drops the held images and any rendering under way (waiting for its threads), so the next
// call renders.
void forgetCachedArtwork();
