/*
 * Draws the emblem into a rectangle; the body is empty.
 */
#include "ProceduralTextures.h"

void drawEmblem(juce::Graphics&, juce::Rectangle<float>) {}
