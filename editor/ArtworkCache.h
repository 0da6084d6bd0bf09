#pragma once

// The finished images of the last scene rendered, shared by every editor of the process: an
// editor that opens again at the same size takes them instead of rendering them anew. Images
// are shared, never changed after rendering, and released when the GUI shuts down.

#include "ArtworkRenderer.h"

// The images of the scene, rendered on all artwork threads unless the last call had the same
// scene.
ArtworkImages cachedArtwork(const ArtworkScene& scene);

// The held window-scale copy of `background` when that is the held background, else null.
juce::Image cachedWindowScaleBackground(const juce::Image& background);

// The scene of the images held now (an empty scene when there are none).
ArtworkScene cachedArtworkScene();

// Drops the held images, so the next call renders.
void forgetCachedArtwork();
