#pragma once

// Renders the window's two cached images from a scene: the opaque backdrop at twice the
// window's resolution (base image upscaled, scratches, panel frames and bolts, lettering, wells,
// the eyes recess, the divider, the emblem and the name block) and the product title with its
// drips. The same scene always gives the same pixels.

#include "artwork/ArtworkScene.h"

#include <vector>

struct ArtworkImages
{
    juce::Image background;
    juce::Image overlay;
};

struct ArtworkRenderOptions
{
    // true: the base image pixel by pixel, its upscale and the scratches through a Graphics on
    // the calling thread (the reference the fast rendering is checked against); false: those
    // four pixels at a time, in bands of rows that `threads` threads share (ArtworkPixels).
    // Everything else is drawn on the calling thread.
    bool plain = false;
    int threads = 1;
};

// The name block beside the emblem and the line under the title.
namespace ArtworkText
{
inline const char* const name = "THORNQUILL";
inline const char* const subtitle = "INFERNAL VOICE FOUNDRY";
inline const char* const slogan = "FORGED IN RUST. SUNG FROM THE PIT.";
inline const char* const tagline = "DEMONIC VOCAL TRANSFORMER";
} // namespace ArtworkText

// One panel's worn title as the backdrop paints it.
struct PanelTitleLettering
{
    juce::String title;
    int seed = 0;
    juce::Colour colour;
    juce::Rectangle<float> area; // where the image is drawn, in window units
    int imageWidth = 0;          // its size in window units; no image when either is not positive
    int imageHeight = 0;
};

// Titled panels only, in list order: their seeds run up from 10.
std::vector<PanelTitleLettering> panelTitleLettering(const ArtworkScene& scene);

// Both images; a scene of no positive size gives two null images.
ArtworkImages renderArtwork(const ArtworkScene& scene, const ArtworkRenderOptions& options);

// The title overlay alone (null when the title area is too small for an image).
juce::Image renderTitleOverlay(juce::Rectangle<int> titleArea);
