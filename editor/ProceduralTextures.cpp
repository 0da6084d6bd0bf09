/*
 * Builds hash-based value noise and octave sums of it, then uses them to colour a rusted surface
 * and to wear away image alpha. latticeNoise interpolates hashes at four cell corners, and
 * fractalNoise sums such octaves, each on its own shifted lattice. surfaceColour blends several
 * noise layers into dark metal and oxide. distressImage thins each pixel's alpha where noise falls
 * below a threshold, and renderDistressedText draws fitted text at a scale into a transparent
 * image before distressing it.
 */
#include "ProceduralTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
// latticeHash is linear in the cell coordinates modulo 2^32, so adding xStep, yStep or both to a
// cell's hash gives the hash of its +x, +y or diagonal neighbour; latticeNoise reaches its four
// corners this way.
constexpr std::uint32_t xStep = 374761393u;
constexpr std::uint32_t yStep = 668265263u;
constexpr std::uint32_t diagonalStep = 1043026656u; // xStep + yStep
constexpr std::uint32_t octaveStep = 932021353u;

struct FloatRgb
{
    float red;
    float green;
    float blue;
};

// The top (alpha) byte is dropped, and each colour byte is divided by 255 into 0..1.
constexpr FloatRgb rgbOf(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xffu) / 255.0f,
            static_cast<float>((argb >> 8) & 0xffu) / 255.0f,
            static_cast<float>(argb & 0xffu) / 255.0f};
}

FloatRgb lerp(FloatRgb a, FloatRgb b, float k)
{
    return {a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k,
            a.blue + (b.blue - a.blue) * k};
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends, so interpolation has no
// visible creases at cell borders.
float smoothstep(float f)
{
    return f * f * (3.0f - 2.0f * f);
}

// Value noise of one octave; `hashOffset` selects the octave's own lattice.
float latticeNoise(float x, float y, std::uint32_t seed, std::uint32_t hashOffset)
{
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const std::uint32_t h = latticeHash(ix, iy, seed) + hashOffset;
    const float c00 = hashToUnit(h);
    const float c10 = hashToUnit(h + xStep);
    const float c01 = hashToUnit(h + yStep);
    const float c11 = hashToUnit(h + diagonalStep);
    const float sx = smoothstep(x - static_cast<float>(ix));
    const float sy = smoothstep(y - static_cast<float>(iy));
    // Bilinear blend of the four corners in expanded form. At sx = 1 and sy = 0 it reduces to c10,
    // so the result stays within 0..1.
    return ((c11 + ((c00 - c10) - c01)) * sx * sy) + (((c10 - c00) * sx + c00) + (c01 - c00) * sy);
}
} // namespace

std::uint32_t latticeHash(int ix, int iy, std::uint32_t seed)
{
    return static_cast<std::uint32_t>(ix) * xStep + static_cast<std::uint32_t>(iy) * yStep -
           seed * 2048144777u;
}

float hashToUnit(std::uint32_t h)
{
    // Folds high bits down before multiplying, then keeps 24 bits, which a float holds exactly.
    // Dividing by 2^24 - 1 gives a value in 0..1 inclusive.
    const std::uint32_t t = (h ^ (h >> 13)) * 1274126177u;
    const std::uint32_t u = (t ^ (t >> 16)) & 0xffffffu;
    return static_cast<float>(u) / 16777215.0f;
}

float valueNoise(float x, float y, std::uint32_t seed)
{
    return latticeNoise(x, y, seed, 0u);
}

float fractalNoise(float x, float y, std::uint32_t seed, int octaves)
{
    // With no octave there is nothing to normalise by.
    if (octaves < 1)
        return 0.0f;

    // Each octave halves its weight and roughly doubles its frequency. Dividing by the summed
    // weights keeps the result in 0..1; for 3 octaves the divisor is 0.5 + 0.25 + 0.125 = 0.875.
    float amplitude = 0.5f;
    float frequency = 1.0f;
    float sum = 0.0f;
    float norm = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        const float value = latticeNoise(frequency * x, frequency * y, seed,
                                         static_cast<std::uint32_t>(i) * octaveStep);
        sum += value * amplitude;
        norm += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.03f;
    }
    return sum / norm;
}

SurfaceRgb surfaceColour(float x, float y, float shade, int seed)
{
    const auto s = static_cast<std::uint32_t>(seed);
    const float m = fractalNoise(x / 36.0f, y / 36.0f, s + 7u, 3);
    const float v = valueNoise(x / 7.0f, y / 7.0f, s + 13u);
    const float b = fractalNoise(x / 170.0f, y / 170.0f, s, 4);

    // 0.17000002 is 0.62f - 0.45f as computed in single precision.
    const float t = std::clamp((b + (m - 0.5f) * 0.35f + shade - 0.45f) / 0.17000002f, 0.0f, 1.0f);
    const float w = smoothstep(t);

    const FloatRgb dark = lerp(rgbOf(0xff1d1815u), rgbOf(0xff3a322cu), m);
    const float r = fractalNoise(x / 20.0f, y / 20.0f, s + 3u, 2);
    FloatRgb oxide = lerp(rgbOf(0xff4a1d0cu), rgbOf(0xff9a4518u), r);
    // Bright spots appear where v exceeds 0.72, and their weight reaches (1 - 0.72) * 2.5 = 0.7 at
    // v = 1.
    if (v > 0.72f)
        oxide = lerp(oxide, rgbOf(0xffc0702au), (v - 0.72f) * 2.5f);

    const FloatRgb result = lerp(dark, oxide, w);
    return {result.red, result.green, result.blue};
}

void distressImage(juce::Image& image, float scale, float threshold, int seed)
{
    // A wear pattern needs a positive size on screen; anything else leaves the paint alone.
    if (!image.isValid() || !(scale > 0.0f) || !std::isfinite(scale))
        return;

    const auto s = static_cast<std::uint32_t>(seed);
    // The wear cell is 7 units, scaled into pixels, so the pattern keeps its size in units at any
    // rendering scale.
    const float cell = 7.0f * scale;
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const juce::Colour colour = pixels.getPixelColour(x, y);
            const juce::uint8 alpha = colour.getAlpha();
            if (alpha == 0)
                continue;

            const float n =
                fractalNoise(static_cast<float>(x) / cell, static_cast<float>(y) / cell, s, 3);
            // Where the noise is under the threshold, only 8% of the alpha remains.
            const float k = threshold > n ? 0.08f : 1.0f;
            const float g = hashToUnit(latticeHash(x, y, s + 99u));
            // A per-pixel grain factor of 0.7..1 scales the alpha. For example, alpha 200 with g =
            // 0.5 and k = 1 gives 170.
            const float worn = (g * 0.3f + 0.7f) * k * static_cast<float>(alpha);
            const auto newAlpha = std::min(255L, std::lrint(worn)); // ties to even
            pixels.setPixelColour(x, y, colour.withAlpha(static_cast<juce::uint8>(newAlpha)));
        }
    }
}

juce::Font impactFont(float height)
{
    return juce::Font("Impact", height, juce::Font::plain);
}

juce::Font defaultBoldFont(float height)
{
    // A font made from an empty name is not the default sans-serif; this constructor is.
    return juce::Font(height, juce::Font::bold);
}

juce::Image renderDistressedText(const juce::String& text, int width, int height,
                                 const juce::Font& font, juce::Colour colour,
                                 juce::Justification justification, float scale, float threshold,
                                 int seed, float kerning)
{
    // The image is sized in pixels at the given scale, so 100 x 20 at scale 2 becomes 200 x 40; a
    // non-positive size returns a null image.
    const int imageWidth = juce::roundToInt(static_cast<float>(width) * scale);
    const int imageHeight = juce::roundToInt(static_cast<float>(height) * scale);
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};

    // Cleared to transparent, so the pixels outside the glyphs stay untouched by distressImage.
    juce::Image image(juce::Image::ARGB, imageWidth, imageHeight, true);
    {
        // The Graphics lives in its own block so it is gone before distressImage reads the pixels
        // back.
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale, scale));
        g.setColour(colour);
        g.setFont(font.withExtraKerningFactor(kerning));
        // Keeps the text to one line, letting it squash horizontally to 55% before it is
        // shortened.
        g.drawFittedText(text, juce::Rectangle<int>(0, 0, width, height), justification, 1, 0.55f);
    }
    distressImage(image, scale, threshold, seed);
    return image;
}
