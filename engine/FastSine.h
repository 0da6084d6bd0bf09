#pragma once

// Sine of a float, evaluated in double precision without a library call. For the arguments
// the stages use (phases of at most a few periods) the double result is within about 1e-11 of
// the true value, so the returned float is the correctly rounded sine, std::sin being at most
// an ulp away from it. Larger or non-finite arguments go to std::sin.

#include "AlwaysInline.h"
#include "MathConstants.h"

#include <cmath>
#include <cstdint>

namespace morthwick
{

MORTHWICK_ALWAYS_INLINE float fastSin(float x)
{
    const double a = std::fabs(static_cast<double>(x));
    if (!(a < 64.0))
        return std::sin(x);
    constexpr double piLow = 1.2246467991473532e-16; // pi - kPiDouble
    // a = k pi + r with |r| <= pi / 2; sin a = (-1)^k sin r.
    const auto k = static_cast<int32_t>(a * (1.0 / kPiDouble) + 0.5);
    const double kd = static_cast<double>(k);
    const double r = (a - kd * kPiDouble) - kd * piLow;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    // Taylor series to r^15 (the first omitted term is below 6e-12 for |r| <= pi / 2), in
    // Estrin order for a short dependency chain.
    constexpr double c1 = -1.0 / 6.0, c2 = 1.0 / 120.0, c3 = -1.0 / 5040.0, c4 = 1.0 / 362880.0;
    constexpr double c5 = -1.0 / 39916800.0, c6 = 1.0 / 6227020800.0;
    constexpr double c7 = -1.0 / 1307674368000.0;
    const double p =
        ((1.0 + c1 * r2) + r4 * (c2 + c3 * r2)) + r8 * ((c4 + c5 * r2) + r4 * (c6 + c7 * r2));
    double s = r * p;
    if ((k & 1) != 0)
        s = -s;
    const auto result = static_cast<float>(s);
    return std::signbit(x) ? -result : result;
}

} // namespace morthwick
