// The backdrop's upscale to twice the size: every pixel from its definition (the four nearest
// source pixels at 9, 3, 3 and 1 sixteenths, borders clamped, rounded to nearest) but the last
// column, which is the framework's draw and within a level or two of it; the whole within a
// level of the framework's own high-quality stretched draw, and the same for any number of
// threads.

#include "artwork/ArtworkUpscale.h"
#include "PixelProbe.h"
#include "artwork/ArtworkBaseImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Noise with the full range of levels, sharp steps between neighbours and flat runs.
juce::Image noiseImage(int width, int height, juce::int64 seed)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    juce::Random random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto level = [&]
            {
                const int pick = random.nextInt(4);
                return pick == 0 ? 0 : (pick == 1 ? 255 : random.nextInt(256));
            };
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>(level()),
                                          static_cast<juce::uint8>(level()),
                                          static_cast<juce::uint8>(level())));
        }
    return image;
}

// The result pixel (x, y) from the definition, one channel at a time.
juce::Colour expectedPixel(const juce::Image& source, int x, int y)
{
    const auto sample = [&](int sx, int sy)
    {
        return source.getPixelAt(std::clamp(sx, 0, source.getWidth() - 1),
                                 std::clamp(sy, 0, source.getHeight() - 1));
    };
    // The nearer source pixel, and the neighbour on the side the result pixel lies towards.
    const int nearX = x / 2;
    const int farX = x % 2 == 0 ? nearX - 1 : nearX + 1;
    const int nearY = y / 2;
    const int farY = y % 2 == 0 ? nearY - 1 : nearY + 1;
    const juce::Colour corners[] = {sample(nearX, nearY), sample(farX, nearY), sample(nearX, farY),
                                    sample(farX, farY)};
    const double weights[] = {9.0 / 16.0, 3.0 / 16.0, 3.0 / 16.0, 1.0 / 16.0};
    double r = 0.0, g = 0.0, b = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        r += weights[i] * corners[i].getRed();
        g += weights[i] * corners[i].getGreen();
        b += weights[i] * corners[i].getBlue();
    }
    const auto level = [](double v) { return static_cast<juce::uint8>(std::floor(v + 0.5)); };
    return juce::Colour(level(r), level(g), level(b));
}

juce::Image frameworkDoubled(const juce::Image& source)
{
    const int w = source.getWidth();
    const int h = source.getHeight();
    juce::Image result(juce::Image::RGB, 2 * w, 2 * h, true);
    juce::Graphics g(result);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(source, 0, 0, 2 * w, 2 * h, 0, 0, w, h);
    return result;
}

// Sizes down to one pixel, widths that fill no whole group of lanes, and a real base image.
struct UpscaleCase
{
    const char* name;
    juce::Image source;
};

std::vector<UpscaleCase> upscaleCases()
{
    ArtworkScene scene;
    scene.width = 203;
    scene.height = 97;
    scene.panels.push_back({{10.0f, 30.0f, 90.0f, 50.0f}, "ONE", true});
    scene.panels.push_back({{70.0f, 40.0f, 101.0f, 45.0f}, "TWO", false});
    scene.eyesPanel = {3, 2, 61, 21};
    scene.dividerStrip = {0, 26, 203, 3};
    return {{"1 x 1", noiseImage(1, 1, 1)},     {"1 x 9", noiseImage(1, 9, 2)},
            {"9 x 1", noiseImage(9, 1, 3)},     {"2 x 2", noiseImage(2, 2, 4)},
            {"6 x 5", noiseImage(6, 5, 5)},     {"31 x 7", noiseImage(31, 7, 6)},
            {"61 x 40", noiseImage(61, 40, 7)}, {"base image", renderBaseImage(scene, 2)}};
}
} // namespace

TEST(ArtworkUpscale, EveryPixelFollowsTheDefinition)
{
    for (const auto& c : upscaleCases())
    {
        SCOPED_TRACE(c.name);
        const auto doubled = doubledImage(c.source, 3);
        ASSERT_TRUE(doubled.isValid());
        EXPECT_EQ(doubled.getFormat(), juce::Image::RGB);
        ASSERT_EQ(doubled.getWidth(), 2 * c.source.getWidth());
        ASSERT_EQ(doubled.getHeight(), 2 * c.source.getHeight());
        const int last = doubled.getWidth() - 1;
        int wrong = 0;
        for (int y = 0; y < doubled.getHeight(); ++y)
        {
            for (int x = 0; x < last; ++x)
                if (doubled.getPixelAt(x, y) != expectedPixel(c.source, x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            EXPECT_TRUE(pixelprobe::rgbNear(doubled.getPixelAt(last, y),
                                            expectedPixel(c.source, last, y), 2))
                << "last column, row " << y;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The framework's draw computes the same blend with its own fixed-point weights, so the two
// may differ by a rounding step but no more.
TEST(ArtworkUpscale, WithinALevelOfTheFrameworksStretchedDraw)
{
    for (const auto& c : upscaleCases())
    {
        SCOPED_TRACE(c.name);
        EXPECT_LE(pixelprobe::largestChannelDifference(doubledImage(c.source, 2),
                                                       frameworkDoubled(c.source)),
                  1);
    }
}

TEST(ArtworkUpscale, SamePixelsForAnyThreadCount)
{
    const auto source = noiseImage(203, 97, 11);
    const auto reference = doubledImage(source, 1);
    for (const int threads : {2, 3, 7, 16})
    {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(pixelprobe::sameBytes(doubledImage(source, threads), reference));
    }
}

TEST(ArtworkUpscale, OtherFormatsAreTakenAsTheirColoursAndNoImageGivesNone)
{
    const auto source = noiseImage(13, 6, 12);
    EXPECT_TRUE(pixelprobe::sameBytes(doubledImage(source.convertedToFormat(juce::Image::ARGB), 2),
                                      doubledImage(source, 2)));
    EXPECT_FALSE(doubledImage({}, 2).isValid());
}
