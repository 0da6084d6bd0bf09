#pragma once

// The lattice hash, value noise, fractal noise and the iron-and-oxide surface colour, written once
// over a lane type: float for one pixel, artwork_lanes::Floats for four neighbouring pixels of a
// row. Every call of a row has the same y, so y is a plain float and the lattice row, its weight
// and its hash term are worked out once per call. The scalar functions of ProceduralTextures.h
// and both renderings of the base image are these templates.

#include "pixels/ArtworkLanes.h"
#include "pixels/SurfaceRgb.h"

#include <cstdint>

namespace procedural
{
using namespace artwork_lanes;

// The lattice hash: each integer coordinate and the seed times its own odd 32-bit constant,
// summed modulo 2^32. The diagonal neighbour's hash is H + xStep + yStep.
constexpr std::uint32_t xStep = 374761393u;
constexpr std::uint32_t yStep = 668265263u;
constexpr std::uint32_t seedStep = 2048144777u;
// Added to the hash of every cell once per octave, so each octave has a lattice of its own.
constexpr std::uint32_t octaveStep = 932021353u;
// The finaliser that turns a hash into a unit value: xor-shift, multiply by this odd constant,
// xor-shift again, keep 24 bits (the precision of a float's mantissa).
constexpr std::uint32_t hashMix = 1274126177u;
constexpr std::uint32_t unitBits = 0xffffffu;
constexpr float unitRange = 16777215.0f; // unitBits as a float: the largest value maps to 1

// Each octave has half the weight and 2.03 times the frequency of the one before.
constexpr float octaveFrequency = 2.03f;
constexpr float octaveAmplitude = 0.5f;

// A linear ramp from 0 at `low` to 1 at low + width, clamped. The width is the single-precision
// difference of the two ends, so the ramp reaches exactly 1 at its upper end.
struct Ramp
{
    float low;
    float width;
};
constexpr Ramp rampBetween(float low, float high)
{
    return {low, high - low};
}

template <typename F> F rise(F value, Ramp ramp)
{
    return clamp01((value - ramp.low) / ramp.width);
}

// Smoothstep of a value in 0..1.
template <typename F> F smooth(F t)
{
    return t * t * (3.0f - 2.0f * t);
}

template <typename I> I latticeHashes(I ix, int iy, std::uint32_t seed)
{
    return ix * xStep + (static_cast<std::uint32_t>(iy) * yStep - seed * seedStep);
}

template <typename I> auto unitOfHash(I h)
{
    const I t = (h ^ shiftRight(h, 13)) * hashMix;
    const I u = (t ^ shiftRight(t, 16)) & LaneTraits<decltype(toFloat(h))>::splatInt(unitBits);
    return toFloat(u) / unitRange;
}

// Value noise of one octave; `hashOffset` selects the octave's own lattice.
template <typename F> F latticeNoise(F x, float y, std::uint32_t seed, std::uint32_t hashOffset)
{
    const int iy = static_cast<int>(std::floor(y));
    const float sy = smooth(y - static_cast<float>(iy));
    const auto ix = floorToInt(x);
    const auto h = latticeHashes(ix, iy, seed) + hashOffset;
    const F c00 = unitOfHash(h);
    const F c10 = unitOfHash(h + xStep);
    const F c01 = unitOfHash(h + yStep);
    const F c11 = unitOfHash(h + (xStep + yStep));
    const F sx = smooth(x - toFloat(ix));
    return ((c11 + ((c00 - c10) - c01)) * sx * sy) + (((c10 - c00) * sx + c00) + (c01 - c00) * sy);
}

template <typename F> F valueNoise(F x, float y, std::uint32_t seed)
{
    return latticeNoise(x, y, seed, 0u);
}

// Normalised sum of `octaves` octaves of value noise (0 when octaves < 1: nothing to normalise).
template <typename F> F fractalNoise(F x, float y, std::uint32_t seed, int octaves)
{
    if (octaves < 1)
        return LaneTraits<F>::splat(0.0f);
    float amplitude = octaveAmplitude;
    float frequency = 1.0f;
    F sum = LaneTraits<F>::splat(0.0f);
    float norm = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        const F value = latticeNoise(frequency * x, frequency * y, seed,
                                     static_cast<std::uint32_t>(i) * octaveStep);
        sum = sum + value * amplitude;
        norm += amplitude;
        amplitude *= octaveAmplitude;
        frequency *= octaveFrequency;
    }
    return sum / norm;
}

// The components of 0xAARRGGBB as byte / 255.
constexpr Rgb<float> rgbOf(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xffu) / 255.0f,
            static_cast<float>((argb >> 8) & 0xffu) / 255.0f,
            static_cast<float>(argb & 0xffu) / 255.0f};
}

template <typename F> Rgb<F> splatRgb(Rgb<float> c)
{
    return {LaneTraits<F>::splat(c.red), LaneTraits<F>::splat(c.green),
            LaneTraits<F>::splat(c.blue)};
}

// a + (b - a) k, component by component.
template <typename F, typename K> Rgb<F> mixed(Rgb<F> a, Rgb<F> b, K k)
{
    return {a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k,
            a.blue + (b.blue - a.blue) * k};
}

template <typename F, typename K> Rgb<F> scaled(Rgb<F> c, K k)
{
    return {c.red * k, c.green * k, c.blue * k};
}

template <typename F, typename M> Rgb<F> selected(M m, Rgb<F> a, Rgb<F> b)
{
    return {select(m, a.red, b.red), select(m, a.green, b.green), select(m, a.blue, b.blue)};
}

// The iron-and-oxide panel colour: dark iron mottled by noise, oxide in broad patches (more of
// it with a larger shade) and bright copper in the strongest fine veins.
template <typename F> Rgb<F> surfaceColour(F x, float y, float shade, int seed)
{
    constexpr Rgb<float> darkIron = rgbOf(0xff1d1815u);
    constexpr Rgb<float> lightIron = rgbOf(0xff3a322cu);
    constexpr Rgb<float> darkOxide = rgbOf(0xff4a1d0cu);
    constexpr Rgb<float> oxide = rgbOf(0xff9a4518u);
    constexpr Rgb<float> copper = rgbOf(0xffc0702au);
    constexpr float veinThreshold = 0.72f;
    constexpr Ramp oxidePatches = rampBetween(0.45f, 0.62f);

    const auto s = static_cast<std::uint32_t>(seed);
    const F mottling = fractalNoise(x / 36.0f, y / 36.0f, s + 7u, 3);
    const F veins = valueNoise(x / 7.0f, y / 7.0f, s + 13u);
    const F patches = fractalNoise(x / 170.0f, y / 170.0f, s, 4);
    const F w = smooth(rise(patches + (mottling - 0.5f) * 0.35f + shade, oxidePatches));

    const Rgb<F> dark = mixed(splatRgb<F>(darkIron), splatRgb<F>(lightIron), mottling);
    const F r = fractalNoise(x / 20.0f, y / 20.0f, s + 3u, 2);
    Rgb<F> rust = mixed(splatRgb<F>(darkOxide), splatRgb<F>(oxide), r);
    // At most 70 % copper, in the strongest veins.
    const auto inVein = veins > veinThreshold;
    if (any(inVein))
        rust = selected(inVein, mixed(rust, splatRgb<F>(copper), (veins - veinThreshold) * 2.5f),
                        rust);
    return mixed(dark, rust, w);
}
} // namespace procedural
