#pragma once

// The per-pixel part of the backdrop, done off the message thread: the base image, its upscale to
// twice the size and the scratches over that, in bands of rows that `threads` threads share, the
// calling thread among them.

#include "ArtworkScene.h"

#include <juce_graphics/juce_graphics.h>

struct BackdropPixels
{
    juce::Image base;      // the scene's size
    juce::Image scratched; // twice that, upscaled and scratched
    juce::Random random;   // the scratches' generator after them, for the bolts
};

// Null images for a scene of no positive size.
BackdropPixels renderBackdropPixels(const ArtworkScene& scene, int threads);
