#pragma once

// Red, green and blue in 0..1: one value each for a pixel, or one set of lanes each for pixels
// computed side by side.
template <typename F> struct Rgb
{
    F red{};
    F green{};
    F blue{};
};
using SurfaceRgb = Rgb<float>;
