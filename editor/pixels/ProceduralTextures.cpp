/*
 * Gives one-pixel entry points to the noise templates and builds worn lettering on top of them.
 * renderDistressedText draws text into a cleared ARGB image at `scale` times its logical size.
 * distressImage then lowers the alpha of each visible pixel by a noise pattern whose cells grow
 * with scale, so the wear lands in the same places on the text at any scale.
 */
#include "pixels/ProceduralTextures.h"

#include "pixels/ProceduralNoise.h"

#include <algorithm>
#include <cmath>

std::uint32_t latticeHash(int ix, int iy, std::uint32_t seed)
{
    // The int x becomes unsigned, so the multiplications in the template wrap modulo 2^32.
    return procedural::latticeHashes(static_cast<std::uint32_t>(ix), iy, seed);
}

float hashToUnit(std::uint32_t h)
{
    return procedural::unitOfHash(h);
}

float valueNoise(float x, float y, std::uint32_t seed)
{
    return procedural::valueNoise(x, y, seed);
}

float fractalNoise(float x, float y, std::uint32_t seed, int octaves)
{
    return procedural::fractalNoise(x, y, seed, octaves);
}

SurfaceRgb surfaceColour(float x, float y, float shade, int seed)
{
    return procedural::surfaceColour(x, y, shade, seed);
}

void distressImage(juce::Image& image, float scale, float threshold, int seed)
{
    // A wear pattern needs a positive size on screen; anything else leaves the paint alone.
    if (!image.isValid() || !(scale > 0.0f) || !std::isfinite(scale))
        return;

    const auto s = static_cast<std::uint32_t>(seed);
    // A noise cell is seven logical pixels wide: at scale 2 it spans 14 image pixels.
    const float cell = 7.0f * scale;
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const juce::Colour colour = pixels.getPixelColour(x, y);
            const juce::uint8 alpha = colour.getAlpha();
            // Fully transparent pixels are skipped, so the cleared background is never touched.
            if (alpha == 0)
                continue;

            const float n =
                fractalNoise(static_cast<float>(x) / cell, static_cast<float>(y) / cell, s, 3);
            // Where the noise falls below threshold, the paint keeps 8 % of its alpha; elsewhere
            // it keeps all of it.
            const float k = threshold > n ? 0.08f : 1.0f;
            // A per-pixel grain from the pixel's own hash, under its own seed offset, scales the
            // alpha to between 70 % and 100 %.
            const float g = hashToUnit(latticeHash(x, y, s + 99u));
            // With alpha 200, g 0.5 and k 1: (0.15 + 0.7) * 200 = 170. With k 0.08 the result is
            // 13.6, which rounds to 14.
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
    const int imageWidth = juce::roundToInt(static_cast<float>(width) * scale);
    const int imageHeight = juce::roundToInt(static_cast<float>(height) * scale);
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};

    // true clears the image, so pixels the text leaves unpainted keep alpha 0 and distressImage
    // skips them.
    juce::Image image(juce::Image::ARGB, imageWidth, imageHeight, true);
    {
        // Scoped, so the Graphics is gone before distressImage opens the pixels.
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale, scale));
        g.setColour(colour);
        g.setFont(font.withExtraKerningFactor(kerning));
        // Drawn in logical coordinates as at most one line, squeezed down to 0.55 of its width
        // before any shortening.
        g.drawFittedText(text, juce::Rectangle<int>(0, 0, width, height), justification, 1, 0.55f);
    }
    // The same scale is passed on, so the noise cells are measured in logical pixels.
    distressImage(image, scale, threshold, seed);
    return image;
}
