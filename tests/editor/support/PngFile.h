#pragma once

// Writes an image as a PNG file, creating its folder; returns false when it could not be written.

#include <juce_gui_basics/juce_gui_basics.h>

inline bool writePng(const juce::Image& image, const juce::File& file)
{
    if (!image.isValid() || !file.getParentDirectory().createDirectory())
        return false;
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}
