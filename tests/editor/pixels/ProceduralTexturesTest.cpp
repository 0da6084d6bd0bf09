// The noise, surface colour and worn-paint functions: exact values, determinism and the image
// filter's limits.

#include "pixels/ProceduralTextures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct NoiseCase
{
    const char* name;
    float x;
    float y;
    std::uint32_t seed;
    int octaves; // 0: plain value noise
    float expected;
};

// Chooses between the two noise functions by the case's octave count; 0 cannot mean fractal noise
// with no octaves, because that always yields 0, as a later test shows.
float evaluate(const NoiseCase& c)
{
    return c.octaves == 0 ? valueNoise(c.x, c.y, c.seed)
                          : fractalNoise(c.x, c.y, c.seed, c.octaves);
}

// The `true` clears the image to transparent first, so filling with a translucent colour leaves
// every pixel at that colour's alpha, which is where the alpha checks start.
juce::Image solidImage(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(colour);
    return image;
}
} // namespace

TEST(ProceduralTextures, LatticeHashWrapsModulo2To32)
{
    // The expected values match x·374761393 + y·668265263 − seed·2048144777 taken modulo 2^32 at
    // each tested point, so the origin hashes to 0 for seed 0.
    EXPECT_EQ(latticeHash(0, 0, 0), 0u);
    EXPECT_EQ(latticeHash(1, 0, 0), 374761393u);
    EXPECT_EQ(latticeHash(0, 1, 0), 668265263u);
    EXPECT_EQ(latticeHash(0, 0, 1), 0u - 2048144777u);
    // A negative coordinate wraps into unsigned space: −1 times the x factor becomes 2^32 −
    // 374761393.
    EXPECT_EQ(latticeHash(-1, 0, 0), 0u - 374761393u);
    // 374761393 * 20 overflows 32 bits; the result is the product modulo 2^32.
    EXPECT_EQ(latticeHash(20, 0, 0), static_cast<std::uint32_t>(374761393ull * 20ull));
    EXPECT_EQ(latticeHash(3, 5, 7),
              static_cast<std::uint32_t>(3ull * 374761393ull + 5ull * 668265263ull -
                                         7ull * 2048144777ull));
}

TEST(ProceduralTextures, HashToUnitCoversZeroToOne)
{
    EXPECT_EQ(hashToUnit(0u), 0.0f);
    EXPECT_NEAR(hashToUnit(374761393u), 0.0798620f, 1e-6f);
    // About 200 samples; multiplying by 2654435761u wraps modulo 2^32, which scatters them over
    // the whole hash range instead of only small values.
    for (std::uint32_t h = 1; h < 200000u; h += 997u)
    {
        const float u = hashToUnit(h * 2654435761u);
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}

TEST(ProceduralTextures, NoiseValuesMatchTheReferenceTable)
{
    // The first two rows follow from the hash: the origin hashes to 0 and hashToUnit(0) is 0, and
    // the corner (1, 0) takes hashToUnit(374761393) unchanged.
    const NoiseCase cases[] = {
        {"origin", 0.0f, 0.0f, 0u, 0, 0.0f},
        {"lattice corner is exact", 1.0f, 0.0f, 0u, 0, 0.0798620f},
        {"cell centre", 0.5f, 0.5f, 0u, 0, 0.4260121f},
        {"seeded", 2.25f, 3.75f, 1u, 0, 0.5617154f},
        {"three octaves", 0.5f, 0.5f, 0u, 3, 0.5375946f},
        {"four octaves seeded", 10.3f, 4.7f, 5u, 4, 0.4308503f},
    };
    // 2e-7 leaves room for roughly three float steps near 0.5, where one step is about 6e-8.
    for (const auto& c : cases)
        EXPECT_NEAR(evaluate(c), c.expected, 2e-7f) << c.name;

    // Exact equality, not nearness: at an integer point the interpolation must return the corner
    // value bit for bit.
    EXPECT_EQ(valueNoise(1.0f, 0.0f, 0u), hashToUnit(374761393u));
}

TEST(ProceduralTextures, FirstOctaveIsPlainValueNoise)
{
    // Exact equality means a single octave adds no scaling or offset that changes the float
    // result.
    for (float x : {0.5f, -3.25f, 17.9f})
        EXPECT_EQ(fractalNoise(x, 0.7f * x, 9u, 1), valueNoise(x, 0.7f * x, 9u)) << x;
}

TEST(ProceduralTextures, FractalNoiseWithoutOctavesIsZero)
{
    // Zero and negative octave counts both give 0 rather than an error or NaN.
    EXPECT_EQ(fractalNoise(0.5f, 0.5f, 0u, 0), 0.0f);
    EXPECT_EQ(fractalNoise(0.5f, 0.5f, 0u, -2), 0.0f);
}

TEST(ProceduralTextures, NegativeCoordinatesUseTheCellBelow)
{
    // x = -0.5 lies in cell -1, halfway to its right corner; truncation would put it in cell 0.
    const float left = hashToUnit(latticeHash(-1, 0, 0));
    const float right = hashToUnit(latticeHash(0, 0, 0));
    EXPECT_NEAR(valueNoise(-0.5f, 0.0f, 0u), left + (right - left) * 0.5f, 1e-7f);
    // A point on a negative lattice corner returns that corner's hash exactly, with the seed
    // passed as the hash's third input.
    EXPECT_EQ(valueNoise(-1.0f, -2.0f, 3u), hashToUnit(latticeHash(-1, -2, 3u)));
}

TEST(ProceduralTextures, NoiseStaysWithinZeroToOneAndIsDeterministic)
{
    for (int i = 0; i < 400; ++i)
    {
        // Over the 400 steps x runs from −50 to about 97.6 and y from 20 to about −71.8, so both
        // cross zero and cover negative cells.
        const float x = -50.0f + 0.37f * static_cast<float>(i);
        const float y = 20.0f - 0.23f * static_cast<float>(i);
        const float v = valueNoise(x, y, 11u);
        const float f = fractalNoise(x, y, 11u, 4);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        // Calling again with the same inputs must give the same bits, since there is no hidden
        // state between calls.
        ASSERT_EQ(v, valueNoise(x, y, 11u));
        ASSERT_EQ(f, fractalNoise(x, y, 11u, 4));
    }
}

TEST(ProceduralTextures, SurfaceColourMatchesTheReferenceTable)
{
    struct Case
    {
        float x, y, shade;
        int seed;
        float red, green, blue;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0, 0.1933005f, 0.1654608f, 0.1454642f},
        {100.0f, 50.0f, 0.3f, 42, 0.4985269f, 0.2178909f, 0.0783084f},
    };
    for (const auto& c : cases)
    {
        const SurfaceRgb rgb = surfaceColour(c.x, c.y, c.shade, c.seed);
        EXPECT_NEAR(rgb.red, c.red, 2e-7f) << c.x << "," << c.y;
        EXPECT_NEAR(rgb.green, c.green, 2e-7f) << c.x << "," << c.y;
        EXPECT_NEAR(rgb.blue, c.blue, 2e-7f) << c.x << "," << c.y;
    }
}

TEST(ProceduralTextures, MoreShadeMeansMoreOxide)
{
    // Oxide is redder than iron: averaged over an area, red minus blue grows with the shade.
    auto rustiness = [](float shade)
    {
        float sum = 0.0f;
        for (int y = 0; y < 400; y += 10)
            for (int x = 0; x < 400; x += 10)
            {
                // The surface is sampled on a 40 × 40 grid, 10 pixels apart, with seed 5, so both
                // shades see the same positions.
                const auto c =
                    surfaceColour(static_cast<float>(x), static_cast<float>(y), shade, 5);
                sum += c.red - c.blue;
            }
        return sum;
    };
    EXPECT_LT(rustiness(0.1f), rustiness(0.3f));
}

TEST(ProceduralTextures, DistressLeavesTransparentPixelsAlone)
{
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colour(0xff336699u));
        g.fillRect(0, 0, 20, 20);
    }
    // Arguments are scale 1, wear 0.3 and seed 4; the right half was never painted and must stay
    // all zero.
    distressImage(image, 1.0f, 0.3f, 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getARGB(), 0u) << x << "," << y;
}

TEST(ProceduralTextures, DistressWithoutWearKeepsSeventyToHundredPercent)
{
    const juce::uint8 alphas[] = {255, 200, 40};
    for (const auto alpha : alphas)
    {
        auto image = solidImage(64, 32, juce::Colour(0xffd6c7a6u).withAlpha(alpha));
        distressImage(image, 2.0f, 0.0f, 17);
        int lowered = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const int a = image.getPixelAt(x, y).getAlpha();
                ASSERT_LE(a, alpha);
                // The floor and the −1 allow for rounding. For alpha 255 the bound is 177, for 200
                // it is 139 and for 40 it is 27.
                ASSERT_GE(a, static_cast<int>(std::floor(0.7f * alpha)) - 1) << int(alpha);
                lowered += a < alpha ? 1 : 0;
            }
        // More than 1024 of the 2048 pixels must lose some alpha, so the grain touches most of the
        // image.
        EXPECT_GT(lowered, image.getWidth() * image.getHeight() / 2) << "grain missing";
    }
}

TEST(ProceduralTextures, DistressWearsPatchesAwayAndIsRepeatable)
{
    auto first = solidImage(120, 60, juce::Colours::white);
    auto second = first.createCopy();
    distressImage(first, 1.0f, 0.3f, 8);
    distressImage(second, 1.0f, 0.3f, 8);
    int worn = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            const int a = first.getPixelAt(x, y).getAlpha();
            // The same seed and inputs on identical images give identical alpha everywhere.
            ASSERT_EQ(a, second.getPixelAt(x, y).getAlpha());
            ASSERT_LE(a, 255);
            worn += a <= 21 ? 1 : 0; // 8 % of full alpha at most
        }
    const int total = first.getWidth() * first.getHeight();
    // With 7200 pixels, the worn count must lie strictly between 144 and 3600: some patches, but
    // not most of the image.
    EXPECT_GT(worn, total / 50);
    EXPECT_LT(worn, total / 2);
}

TEST(ProceduralTextures, DistressIgnoresEmptyImagesAndNonPositiveScales)
{
    juce::Image empty;
    distressImage(empty, 1.0f, 0.3f, 1);
    EXPECT_FALSE(empty.isValid());

    auto image = solidImage(8, 8, juce::Colours::red);
    distressImage(image, 0.0f, 0.3f, 1);
    distressImage(image, -1.0f, 0.3f, 1);
    // A zero or negative scale leaves the pixels as red as they were.
    EXPECT_EQ(image.getPixelAt(3, 3).getARGB(), juce::Colours::red.getARGB());
}

TEST(ProceduralTextures, DistressedTextImageIsScaledAndPainted)
{
    const auto image =
        renderDistressedText("MORTHWICK", 200, 16, impactFont(14.0f), juce::Colours::white,
                             juce::Justification::centred, 2.0f, 0.0f, 3, 0.05f);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 400);
    EXPECT_EQ(image.getHeight(), 32);
    EXPECT_EQ(image.getFormat(), juce::Image::ARGB);

    int painted = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(painted, 200);
    // Centred: the corners stay clear.
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
    // (397, 29) lies three pixels in from the bottom-right corner of the 400 × 32 image.
    EXPECT_EQ(image.getPixelAt(397, 29).getAlpha(), 0);
}

TEST(ProceduralTextures, DistressedTextOfNoSizeIsNoImage)
{
    const auto font = impactFont(14.0f);
    EXPECT_FALSE(renderDistressedText("A", 0, 16, font, juce::Colours::white,
                                      juce::Justification::centred, 2.0f, 0.2f, 1, 0.0f)
                     .isValid());
    EXPECT_FALSE(renderDistressedText("A", 100, -5, font, juce::Colours::white,
                                      juce::Justification::centred, 2.0f, 0.2f, 1, 0.0f)
                     .isValid());
    // A zero scale also yields no image, just as a zero width or a negative height does.
    EXPECT_FALSE(renderDistressedText("A", 100, 16, font, juce::Colours::white,
                                      juce::Justification::centred, 0.0f, 0.2f, 1, 0.0f)
                     .isValid());
}
