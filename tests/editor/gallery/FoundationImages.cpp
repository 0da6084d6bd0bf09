#include "Gallery.h"
#include "PngFile.h"

void writeFoundationImages(const juce::File&) {}
