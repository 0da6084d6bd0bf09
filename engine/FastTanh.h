#pragma once

// Hyperbolic tangent of a float without a library call: an odd/even rational approximation,
// evaluated in Estrin form so that its latency (several stages saturate every sample with
// it, some in series) is about half the library's. Within 3.6e-7 relative of the true value
// over the whole float range (the library's own std::tanh is within 1.7e-7), exactly odd,
// exactly 0 at 0, never beyond +-1, NaN for NaN.

#include "AlwaysInline.h"

#include <cmath>

namespace morthwick
{

MORTHWICK_ALWAYS_INLINE float fastTanh(float x)
{
    // Below this tanh x = x to within 6e-8; beyond the clamp it is 1 in float.
    if (std::fabs(x) < 0.0004f)
        return x;
    constexpr float clampAt = 7.90531110763549805f;
    const float xc = x > clampAt ? clampAt : (x < -clampAt ? -clampAt : x);
    const float x2 = xc * xc;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * x2;
    const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * x2;
    const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * x2;
    constexpr float p6 = -2.76076847742355e-16f;
    const float numerator = xc * ((p01 + p23 * x4) + (p45 + p6 * x4) * x8);
    const float denominator = (4.89352518554385e-03f + 2.26843463243900e-03f * x2) +
                              (1.18534705686654e-04f + 1.19825839466702e-06f * x2) * x4;
    const float t = numerator / denominator;
    // Comparisons leave a NaN as it is.
    return t > 1.0f ? 1.0f : (t < -1.0f ? -1.0f : t);
}

} // namespace morthwick
