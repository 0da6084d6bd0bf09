// The eyes' kept glows against glows blurred anew on every repaint: the same picture at rest, in a
// blink and hot, after resizing and after the cache has dropped entries, within a bounded cache.

#include "PixelProbe.h"
#include "eyes/DemonEyes.h"
#include "eyes/EyeGlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr float tick = 1.0f / 30.0f;

// The eyes over the window's dark panel, as they are seen: on a transparent ground the faint
// edge of a glow would compare colours of nearly invisible pixels.
juce::Image paint(DemonEyes& eyes)
{
    juce::Image image(juce::Image::ARGB, eyes.getWidth(), eyes.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff100b09u));
    eyes.paintEntireComponent(g, false);
    return image;
}

// Cached against uncached, with the cache warmed by a first repaint as in a running editor.
int cachedAgainstExact(DemonEyes& eyes)
{
    eyes.setFastPainting(true);
    (void)paint(eyes);
    const auto cached = paint(eyes);
    eyes.setFastPainting(false);
    const auto exact = paint(eyes);
    eyes.setFastPainting(true);
    return pixelprobe::largestChannelDifference(cached, exact);
}

// Far below what shows in a glow that spans dozens of levels over a few pixels: the kept glows are
// laid over one another before they are drawn, which rounds differently from drawing each.
constexpr int tolerance = 4;

void settle(DemonEyes& eyes, float level, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        eyes.update(level, tick);
    // Between blinks, whatever the last step did.
    eyes.blinkPhase = -1.0f;
    eyes.brightness = eyes.glow * 0.38f + 0.62f;
}
} // namespace

struct GlowCase
{
    const char* name;
    float level;
    float openness;
};

class DemonEyesGlow : public testing::TestWithParam<GlowCase>
{
};

TEST_P(DemonEyesGlow, KeptGlowsLookLikeFreshlyBlurredOnes)
{
    const auto& c = GetParam();
    DemonEyes eyes(21);
    eyes.setBounds(0, 0, 254, 96);
    settle(eyes, c.level, 90);
    eyes.brightness *= c.openness;

    const int difference = cachedAgainstExact(eyes);
    EXPECT_LE(difference, tolerance) << c.name << " brightness " << eyes.brightness;
    RecordProperty("maxDifference", difference);
}

// Blink steps at 30 frames a second: half shut, nearly shut, the slit.
INSTANTIATE_TEST_SUITE_P(
    States, DemonEyesGlow,
    testing::Values(GlowCase{"rest", 0.0f, 1.0f}, GlowCase{"quiet", 0.01f, 1.0f},
                    GlowCase{"blink half", 0.0f, 0.5f}, GlowCase{"blink nearly shut", 0.0f, 0.134f},
                    GlowCase{"blink shut", 0.0f, 0.0f}, GlowCase{"hot", 1.0f, 1.0f},
                    GlowCase{"hot blink", 1.0f, 0.134f}),
    [](const testing::TestParamInfo<GlowCase>& info)
    {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(DemonEyesGlowCache, AKeptMaskHoldsExactlyWhatTheDropShadowDraws)
{
    // Eye-like outlines at fractional positions, one touching the image's edge.
    juce::Path lens;
    lens.startNewSubPath(30.3f, 41.7f);
    lens.cubicTo(50.2f, 20.1f, 80.9f, 30.6f, 110.4f, 52.2f);
    lens.cubicTo(80.1f, 66.5f, 50.7f, 60.3f, 30.3f, 41.7f);
    lens.closeSubPath();
    juce::Path slit;
    slit.addEllipse(140.25f, 50.5f, 70.5f, 1.4f);
    juce::Path corner;
    corner.addEllipse(-5.5f, -3.25f, 30.0f, 20.0f);

    for (const auto* outline : {&lens, &slit, &corner})
        for (const int radius : {35, 17, 6, 1})
        {
            juce::Image expected(juce::Image::SingleChannel, 254, 96, true);
            {
                juce::Graphics g(expected);
                juce::DropShadow(juce::Colours::white, radius, {0, 0}).drawForPath(g, *outline);
            }
            juce::Image kept(juce::Image::SingleChannel, 254, 96, true);
            {
                const auto mask = renderGlowMask(*outline, radius);
                juce::Graphics g(kept);
                g.setColour(juce::Colours::white);
                g.drawImageAt(mask.alpha, mask.origin.x, mask.origin.y, true);
            }
            int largest = 0;
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 254; ++x)
                    largest = std::max(largest, std::abs(expected.getPixelAt(x, y).getAlpha() -
                                                         kept.getPixelAt(x, y).getAlpha()));
            EXPECT_EQ(largest, 0) << "radius " << radius;
        }
}

TEST(DemonEyesGlowCache, BlendingHalfwayLiesBetweenTheTwoMasks)
{
    juce::Path narrow, wide;
    narrow.addEllipse(20.0f, 20.0f, 60.0f, 10.0f);
    wide.addEllipse(20.0f, 16.0f, 60.0f, 18.0f);
    const auto a = renderGlowMask(narrow, 6);
    const auto b = renderGlowMask(wide, 6);
    const auto half = blendGlowMasks(a, b, 0.5f);

    const auto at = [](const GlowMask& mask, int x, int y)
    {
        const auto local = juce::Point<int>(x, y) - mask.origin;
        return mask.alpha.getBounds().contains(local)
                   ? static_cast<int>(mask.alpha.getPixelAt(local.x, local.y).getAlpha())
                   : 0;
    };
    int checked = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const int lo = std::min(at(a, x, y), at(b, x, y));
            const int hi = std::max(at(a, x, y), at(b, x, y));
            const int value = at(half, x, y);
            ASSERT_GE(value, lo) << x << ", " << y;
            ASSERT_LE(value, hi) << x << ", " << y;
            ASSERT_LE(std::abs(2 * value - lo - hi), 1) << x << ", " << y;
            checked += hi > lo ? 1 : 0;
        }
    EXPECT_GT(checked, 100);
}

TEST(DemonEyesGlowCache, ARunningAnimationMatchesTickByTick)
{
    DemonEyes eyes(23);
    eyes.setBounds(0, 0, 254, 96);
    int largest = 0;
    // Loud, then silence: the glow attacks, decays and the eyes blink at least once.
    for (int i = 0; i < 150; ++i)
    {
        eyes.update(i < 40 ? 0.8f : 0.0f, tick);
        if (i % 5 == 0 || eyes.blinkPhase >= 0.0f)
            largest = std::max(largest, cachedAgainstExact(eyes));
    }
    EXPECT_LE(largest, tolerance);
}

TEST(DemonEyesGlowCache, ResizingRendersTheGlowsForTheNewSize)
{
    DemonEyes eyes(24);
    eyes.setBounds(0, 0, 254, 96);
    settle(eyes, 0.0f, 60);
    EXPECT_LE(cachedAgainstExact(eyes), tolerance);

    eyes.setBounds(0, 0, 381, 144);
    EXPECT_LE(cachedAgainstExact(eyes), tolerance);
    eyes.setBounds(10, 20, 127, 48);
    EXPECT_LE(cachedAgainstExact(eyes), tolerance);
}

TEST(DemonEyesGlowCache, StaysWithinItsBoundAndRightAfterDroppingEntries)
{
    DemonEyes eyes(25);
    // Small, so that the many openings blur quickly.
    eyes.setBounds(0, 0, 127, 48);
    settle(eyes, 0.0f, 60);
    const float rest = eyes.brightness;

    std::size_t largest = 0;
    for (int k = 0; k <= 60; ++k)
    {
        eyes.brightness = 0.04f + 0.96f * static_cast<float>(k) / 60.0f;
        (void)paint(eyes);
        largest = std::max(largest, eyes.glowCacheSize());
        ASSERT_LE(eyes.glowCacheSize(), EyeGlowCache::capacity) << "opening " << eyes.brightness;
    }
    EXPECT_EQ(largest, EyeGlowCache::capacity);

    eyes.brightness = rest;
    EXPECT_LE(cachedAgainstExact(eyes), tolerance);
    EXPECT_LE(eyes.glowCacheSize(), EyeGlowCache::capacity);
}
