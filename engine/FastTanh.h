#pragma once

// Hyperbolic tangent of a float, evaluated in double precision without a library call. The
// double result is within about 1e-13 relative of the true value, so the returned float is the
// correctly rounded tangent (std::tanh is at most an ulp away from it) at a fraction of the
// cost: several stages saturate every sample with it.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morthwick
{

namespace fast_tanh_detail
{
// 2^(j/64), j = 0 ... 63.
constexpr double exp2Table[64] = {
    0x1p+0,               0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92dep+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cdp+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e5p+0,
    0x1.9c49182a3f09p+0,  0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e454p+0,  0x1.fa7c1819e90d8p+0,
};

constexpr double inverseStep = 0x1.71547652b82fep+6; // 64 / ln 2
constexpr double stepHigh = 0x1.62e43p-7;            // ln 2 / 64, leading 24 bits
constexpr double stepLow = -0x1.05c611p-35;          // the rest

// e^y for 0 <= y <= 20: y = (64 n + j) ln2 / 64 + r with |r| <= ln2 / 128, so
// e^y = 2^n 2^(j/64) e^r, and a degree-5 polynomial gives e^r to 4e-17.
inline double expSmallRange(double y)
{
    const auto k = static_cast<int32_t>(y * inverseStep + 0.5);
    const double kd = static_cast<double>(k);
    const double r = (y - kd * stepHigh) - kd * stepLow;
    const double r2 = r * r;
    const double poly = 1.0 + r + r2 * (0.5 + r * (1.0 / 6.0)) +
                        r2 * r2 * (1.0 / 24.0 + r * (1.0 / 120.0));
    const uint64_t scaleBits = static_cast<uint64_t>((k >> 6) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return exp2Table[k & 63] * poly * scale;
}
} // namespace fast_tanh_detail

#ifndef MORTHWICK_ALWAYS_INLINE
#if defined(__GNUC__)
#define MORTHWICK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORTHWICK_ALWAYS_INLINE inline
#endif
#endif

// Inlined everywhere: a call would keep the two halves of a stereo stage from overlapping.
MORTHWICK_ALWAYS_INLINE float fastTanh(float x)
{
    const double a = std::fabs(static_cast<double>(x));
    double t;
    if (a < 0x1p-10)
    {
        // tanh a = a - a^3/3 + 2a^5/15 - ..., the next term below 1e-19 relative.
        const double a2 = a * a;
        t = a - a * a2 * (1.0 / 3.0 - a2 * (2.0 / 15.0));
    }
    else if (a < 9.5)
    {
        const double e = fast_tanh_detail::expSmallRange(2.0 * a);
        t = (e - 1.0) / (e + 1.0);
    }
    else
    {
        // Beyond 9.5 the tangent rounds to 1; NaN passes through.
        return std::isnan(x) ? x : std::copysign(1.0f, x);
    }
    return std::copysign(static_cast<float>(t), x);
}

} // namespace morthwick
