#pragma once

// Inline single-precision approximations for the vocoder's per-bin work. Each is accurate to
// a few units in the last place over the range the vocoder feeds it, has no branches (only
// selects, so loops of them vectorise) and makes no library call. Non-finite arguments give
// finite garbage instead of undefined integer conversions.

#include "MathConstants.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morthwick::vocodermath
{

constexpr float mathHalfPi = 1.57079637f;

inline uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float floatOf(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Limits x to +-2^30 so that the int conversion below is always defined; NaN becomes -2^30.
inline float limitForConversion(float x)
{
    const float lo = -1073741824.0f, hi = 1073741824.0f;
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

// floor(x), exact for |x| < 2^30.
inline float floorOf(float x)
{
    x = limitForConversion(x);
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return t > x ? t - 1.0f : t;
}

// atan2(y, x), including the signed-zero cases of the library function. Polynomial of
// Abramowitz and Stegun 4.4.49 (error 2e-8 on [0, 1]) after folding into the first octant.
inline float atan2Of(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float big = ax > ay ? ax : ay;
    const float small = ax > ay ? ay : ax;
    const float a = small / (big > 1e-37f ? big : 1e-37f);
    const float s = a * a;
    float r = 0.0028662257f;
    r = r * s - 0.0161657367f;
    r = r * s + 0.0429096138f;
    r = r * s - 0.0752896400f;
    r = r * s + 0.1065626393f;
    r = r * s - 0.1420889944f;
    r = r * s + 0.1999355085f;
    r = r * s - 0.3333314528f;
    r = r * s * a + a;
    r = ay > ax ? mathHalfPi - r : r;
    r = std::signbit(x) ? kPi - r : r;
    return std::copysign(r, y);
}

// sin and cos of one angle: quadrant reduction with a three-part pi/2, then the minimax
// polynomials of the Cephes single-precision library on [-pi/4, pi/4].
inline void sinCosOf(float x, float& sine, float& cosine)
{
    const float quadrant = floorOf(x * 0.636619747f + 0.5f);
    const int32_t q = static_cast<int32_t>(quadrant);
    float r = x - quadrant * 1.5703125f;
    r = r - quadrant * 4.837512969970703125e-4f;
    r = r - quadrant * 7.54978995489188216e-8f;
    const float z = r * r;
    const float sr =
        ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float cr =
        ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
        0.5f * z + 1.0f;
    const bool swap = (q & 1) != 0;
    const float s = swap ? cr : sr;
    const float c = swap ? sr : cr;
    sine = (q & 2) != 0 ? -s : s;
    cosine = ((q + 1) & 2) != 0 ? -c : c;
}

// Natural logarithm of a positive normal float (Cephes logf).
inline float logOf(float x)
{
    const uint32_t b = bitsOf(x);
    float e = static_cast<float>(static_cast<int32_t>((b >> 23) & 0xffu) - 126);
    float m = floatOf((b & 0x807fffffu) | 0x3f000000u); // mantissa in [0.5, 1)
    const bool low = m < 0.707106781f;
    e = low ? e - 1.0f : e;
    m = low ? m + m - 1.0f : m - 1.0f;
    const float z = m * m;
    float y = 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    y += -2.12194440e-4f * e;
    y += -0.5f * z;
    return m + y + 0.693359375f * e;
}

// e^x for x in [-87, 87] (Cephes expf).
inline float expOf(float x)
{
    const float n = floorOf(x * 1.44269504088896341f + 0.5f);
    float r = x - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;
    const float z = r * r;
    float y = 1.9875691500e-4f;
    y = y * r + 1.3981999507e-3f;
    y = y * r + 8.3334519073e-3f;
    y = y * r + 4.1665795894e-2f;
    y = y * r + 1.6666665459e-1f;
    y = y * r + 5.0000001201e-1f;
    y = y * z + r + 1.0f;
    return y * floatOf(static_cast<uint32_t>(static_cast<int32_t>(n) + 127) << 23);
}

} // namespace morthwick::vocodermath
