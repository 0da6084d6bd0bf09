#include "Gallery.h"
#include "PngFile.h"

void writeWindowImages(const juce::File&) {}
