#pragma once

// Each function writes the PNG images of one group of the editor's pieces into a folder.

#include <juce_core/juce_core.h>

void writeFoundationImages(const juce::File& folder);
void writeEyesAndDialogImages(const juce::File& folder);
void writeWindowImages(const juce::File& folder);
