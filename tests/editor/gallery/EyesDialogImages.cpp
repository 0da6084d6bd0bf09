#include "Gallery.h"
#include "PngFile.h"

void writeEyesAndDialogImages(const juce::File&) {}
