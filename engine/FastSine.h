#pragma once

// Sine of a float, evaluated in double precision without a library call. For the arguments
// the stages use (phases of at most a few periods) the double result is within about 1e-11 of
// the true value, so the returned float is the correctly rounded sine, std::sin being at most
// an ulp away from it. Larger or non-finite arguments go to std::sin.

#include <cmath>
#include <cstdint>

#ifndef MORTHWICK_ALWAYS_INLINE
#if defined(__GNUC__)
#define MORTHWICK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORTHWICK_ALWAYS_INLINE inline
#endif
#endif

namespace morthwick
{

MORTHWICK_ALWAYS_INLINE float fastSin(float x)
{
    const double a = std::fabs(static_cast<double>(x));
    if (!(a < 64.0))
        return std::sin(x);
    constexpr double pi = 3.141592653589793116;
    constexpr double piLow = 1.2246467991473532e-16; // pi - (double) pi
    // a = k pi + r with |r| <= pi / 2; sin a = (-1)^k sin r.
    const auto k = static_cast<int32_t>(a * (1.0 / pi) + 0.5);
    const double kd = static_cast<double>(k);
    const double r = (a - kd * pi) - kd * piLow;
    const double r2 = r * r;
    // Taylor series to r^15; the first omitted term is below 6e-12 for |r| <= pi / 2.
    const double p =
        1.0 + r2 * (-1.0 / 6.0 +
                    r2 * (1.0 / 120.0 +
                          r2 * (-1.0 / 5040.0 +
                                r2 * (1.0 / 362880.0 +
                                      r2 * (-1.0 / 39916800.0 +
                                            r2 * (1.0 / 6227020800.0 +
                                                  r2 * (-1.0 / 1307674368000.0)))))));
    double s = r * p;
    if ((k & 1) != 0)
        s = -s;
    const auto result = static_cast<float>(s);
    return std::signbit(x) ? -result : result;
}

} // namespace morthwick
