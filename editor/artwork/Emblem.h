#pragma once

// The maker's round emblem, computed like the rest of the artwork.

#include <juce_graphics/juce_graphics.h>

// The emblem, drawn into the given area (nothing for an empty one).
void drawEmblem(juce::Graphics& g, juce::Rectangle<float> area);
