#pragma once

// The base image of the window's backdrop: one colour per window pixel from the panel layout and
// a stack of noise layers (hazard plate, eyes recess, iron plate, gaps, weathering, vignette).
// The plain rule below is the definition; the fast rendering computes the same bits four
// neighbouring pixels at a time on several threads.

#include "artwork/ArtworkScene.h"
#include "pixels/PixelRows.h"
#include "pixels/ProceduralTextures.h"

// Which surface a pixel of the base image shows.
enum class BaseSurface
{
    hazardPlate, // the divider strip
    eyesRecess,
    ironPlate, // inside a panel
    gap        // between panels
};

struct BasePlace
{
    BaseSurface surface = BaseSurface::gap;
    float edgeDistance = 0.0f; // to the nearest side of the pixel's panel (iron plate only)
    bool shadowed = false;     // under the drop shadow of a panel or of the eyes recess
};

BasePlace placeOfBasePixel(const ArtworkScene& scene, int x, int y);

// The pixel's colour before it is stored in 8 bits.
SurfaceRgb basePixelColour(const ArtworkScene& scene, int x, int y);
juce::Colour basePixel(const ArtworkScene& scene, int x, int y);

// Pixel by pixel on the calling thread, straight from the rule: the reference for the fast one.
juce::Image renderBaseImagePlain(const ArtworkScene& scene);

// The same pixels four at a time: rows firstRow .. endRow - 1 into `rows` (RGB, the scene's
// size). Touches nothing but those rows, so bands of rows may be computed on several threads.
void renderBaseRows(const ArtworkScene& scene, PixelRows& rows, int firstRow, int endRow);

// The whole image so, the bands shared among `threads` threads, the calling thread included.
juce::Image renderBaseImage(const ArtworkScene& scene, int threads);
