// The round emblem: a badge whose night scene never leaves its disc.

#include "artwork/Emblem.h"
#include "PixelProbe.h"
#include "look/MorthwickLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pixelprobe;

TEST(Emblem, StaysInsideItsDisc)
{
    // Area (20, 20, 100, 100): R = 50 around (70, 70); the shadow is offset by (1.5, 2.5).
    const auto image = paintInto(160, 160,
                                 [](juce::Graphics& g) {
                                     drawEmblem(g, {20.0f, 20.0f, 100.0f, 100.0f});
                                 });
    int painted = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
        {
            if (image.getPixelAt(x, y).getAlpha() == 0)
                continue;
            ++painted;
            const float dx = float(x) + 0.5f - 71.5f;
            const float dy = float(y) + 0.5f - 72.5f;
            const float dxBody = float(x) + 0.5f - 70.0f;
            const float dyBody = float(y) + 0.5f - 70.0f;
            const bool inShadow = std::hypot(dx, dy) <= 51.0f;
            const bool inBody = std::hypot(dxBody, dyBody) <= 51.0f;
            ASSERT_TRUE(inShadow || inBody) << x << "," << y;
        }
    EXPECT_GT(painted, 7000);
}

TEST(Emblem, SceneIsClippedToTheInnerDisc)
{
    const auto image = paintInto(160, 160,
                                 [](juce::Graphics& g) {
                                     drawEmblem(g, {20.0f, 20.0f, 100.0f, 100.0f});
                                 });
    // Inner disc: (30, 30, 80, 80). The silhouette's bars reach below it; between the inner disc
    // and the rivet circle the metal body shows instead of the black silhouette.
    const auto belowDisc = image.getPixelAt(70, 70 + 45);
    EXPECT_GT(belowDisc.getRed(), 0x12) << belowDisc.toDisplayString(true);
    const auto silhouette = image.getPixelAt(50, 100); // the left tower, inside the disc
    EXPECT_TRUE(rgbNear(silhouette, juce::Colour(0xff070505u), 3));
    // The middle tower's lit window: flame at 90 % over the silhouette.
    EXPECT_TRUE(rgbNear(image.getPixelAt(70, 30 + 42), EditorPalette::flame, 30));
    // The orb glows orange-red near the top of the disc.
    const auto orb = image.getPixelAt(66, 30 + 12);
    EXPECT_GT(orb.getRed(), 180);
    EXPECT_LT(orb.getBlue(), 120);
}

TEST(Emblem, EmptyAreaDrawsNothing)
{
    const auto image = paintInto(40, 40,
                                 [](juce::Graphics& g)
                                 {
                                     drawEmblem(g, {10.0f, 10.0f, 0.0f, 20.0f});
                                     drawEmblem(g, {10.0f, 10.0f, 20.0f, -5.0f});
                                 });
    EXPECT_TRUE(isBlank(image));
}
