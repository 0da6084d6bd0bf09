#pragma once

// The editor's textures are computed, never loaded: a 32-bit lattice hash, value noise and its
// fractal sums, the iron-and-oxide surface colour and worn-paint lettering. Everything here is
// pure and deterministic, so the artwork is the same on every machine.

#include "pixels/SurfaceRgb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// Hash of one lattice point; every operation wraps modulo 2^32.
std::uint32_t latticeHash(int ix, int iy, std::uint32_t seed);

// 24 bits of a mixed hash as a float in 0..1 (0 maps to exactly 0).
float hashToUnit(std::uint32_t h);

float valueNoise(float x, float y, std::uint32_t seed);

// Normalised sum of `octaves` octaves of value noise (0 when octaves < 1).
float fractalNoise(float x, float y, std::uint32_t seed, int octaves);

// Dark iron mixed with oxide and copper veins; shade raises the share of oxide.
SurfaceRgb surfaceColour(float x, float y, float shade, int seed);

// Wears the paint of an image away in patches: changes only the alpha of visible pixels.
void distressImage(juce::Image& image, float scale, float threshold, int seed);

// The condensed display face of captions and titles, and the bold sans-serif of small print.
juce::Font impactFont(float height);
juce::Font defaultBoldFont(float height);

// One line of text rendered at `scale` times its logical size into a new image and worn.
juce::Image renderDistressedText(const juce::String& text, int width, int height,
                                 const juce::Font& font, juce::Colour colour,
                                 juce::Justification justification, float scale, float threshold,
                                 int seed, float kerning);
