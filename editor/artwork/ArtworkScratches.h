#pragma once

// The backdrop's scratches: thin lines drawn at random over the upscaled base image, from the
// generator that then serves the bolts, none starting inside the eyes recess. They are drawn the
// framework's way, either through a Graphics (the reference) or, for rows of pixels that helper
// threads own, by the same edge tables and the same blending without one.

#include "artwork/ArtworkScene.h"
#include "pixels/PixelRows.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The generator's seed: the same scratches, and bolts after them, at every rendering.
constexpr juce::int64 scratchSeed = 1991;

struct Scratch
{
    juce::Line<float> line; // in window units
    juce::Colour colour;
    float thickness = 0.0f;
};

std::vector<Scratch> scratchesOf(const ArtworkScene& scene, juce::Random& random);

// Over a backdrop at twice the window's resolution, as g.drawLine draws them through a Graphics
// scaled by 2.
void drawScratches(juce::Graphics& g, const std::vector<Scratch>& scratches);

// The same pixels in rows firstRow .. endRow - 1 of RGB rows at twice the window's resolution,
// with nothing of the framework but its paths and edge tables: rows of a band may be drawn on a
// helper thread.
void drawScratchesInRows(const std::vector<Scratch>& scratches, PixelRows& rows, int firstRow,
                         int endRow);
