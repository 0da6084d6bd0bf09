#pragma once

// The backdrop's base image at exactly twice its size. Each pixel centre of the result lies a
// quarter of a source pixel from the nearest source pixel centre in each direction, so every
// result pixel blends the four nearest source pixels with the weights 9, 3, 3 and 1 sixteenths,
// rounded to the nearest level; along the borders the missing neighbours are the border pixels
// themselves. That is the bilinear resampling of the framework's high-quality stretched draw at
// this one scale, computed with fixed integer weights instead of a general transform, which
// makes it several times faster. Only the last column is the framework's own draw, whose
// coverage of it stops just short of full, as the window has always shown it.

#include <juce_graphics/juce_graphics.h>

// An RGB image of twice the size (null for a null image). Any other pixel format is converted to
// RGB first.
juce::Image doubledImage(const juce::Image& base);
