// The window's backdrop: the per-pixel rule of its base image, the fast rendering against the
// plain one, image sizes, determinism and sizes a host may give the window.

#include "EditorInspector.h"
#include "PixelProbe.h"
#include "artwork/ArtworkAtWindowScale.h"
#include "artwork/ArtworkBaseImage.h"
#include "artwork/ArtworkRenderer.h"
#include "pixels/BackgroundTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The scene of a 1180 x 850 window, from the layout the window computes for that size.
ArtworkScene defaultScene()
{
    // The editor-level tests compare the window's opening scene with this one, so they rely on the
    // window opening at 1180 x 850; the two sizes must change together.
    return artworkScene(computeWindowLayout(1180, 850));
}

// The sections painted with flame titles and an ember inner outline.
bool hasFlameTitle(const juce::String& title)
{
    // Has to agree with which panels the layout marks highlighted: the layout test checks that
    // VOICE, DEMON and LO-FI are the only three, and the colour tests expect flame lettering for
    // exactly these titles and bone for the rest.
    return title == "VOICE" || title == "DEMON" || title == "LO-FI";
}

// A small odd-sized scene with every surface, overlapping panels, shadows and a width that is
// no multiple of four.
ArtworkScene smallScene()
{
    ArtworkScene scene;
    // 203 = 50 × 4 + 3, so any work done four columns at a time ends on a group of three.
    scene.width = 203;
    scene.height = 97;
    // ONE covers x 10..100 and y 30..80, and TWO covers x 70..171 and y 40..85. They overlap in x
    // 70..100 and y 40..80, where the overlap test probes (80, 50).
    scene.panels.push_back({{10.0f, 30.0f, 90.0f, 50.0f}, "ONE", true});
    scene.panels.push_back({{70.0f, 40.0f, 101.0f, 45.0f}, "TWO", false});
    // An untitled panel on the same rectangle as emblemPanel, like the untitled last panel of the
    // default layout.
    scene.panels.push_back({{150.0f, 5.0f, 40.0f, 20.0f}, {}, false});
    // Covers x 3..64 and y 2..23, so (5, 5) falls in the recess.
    scene.eyesPanel = {3, 2, 61, 21};
    scene.titleArea = {80, 2, 60, 20};
    scene.emblemPanel = {150, 5, 40, 20};
    scene.emblemArea = {152, 6, 18, 18};
    scene.presetPanel = {175, 5, 25, 20};
    // Rows 26, 27 and 28 across the full width, just above ONE's top at 30.
    scene.dividerStrip = {0, 26, 203, 3};
    scene.rackLabelArea = {10, 86, 150, 8};
    scene.meterArea = {120, 50, 20, 30};
    scene.stepGridArea = {20, 45, 30, 20};
    return scene;
}

// The rule's formulas, written out again for single pixels.
float ss(float t)
{
    // Smoothstep 3t² − 2t³: 0 gives 0, 0.5 gives 0.5, 1 gives 1. Callers clamp t with unit first,
    // because outside 0..1 the curve overshoots.
    return t * t * (3.0f - 2.0f * t);
}
float unit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
SurfaceRgb lerp(SurfaceRgb a, SurfaceRgb b, float k)
{
    // k = 0 gives a and k = 1 gives b. It is used with k in 0..1 only.
    return {a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k,
            a.blue + (b.blue - a.blue) * k};
}
SurfaceRgb times(SurfaceRgb c, float k)
{
    return {c.red * k, c.green * k, c.blue * k};
}
SurfaceRgb bytes(int r, int g, int b)
{
    // Scales a byte level to 0..1, e.g. bytes(138, 24, 16) red is 138 / 255 ≈ 0.541.
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f};
}

// The final stage every surface goes through, recomputed step by step in the same order as the
// rule. A tint mixed toward a fixed colour after a darkening gives a different result than before
// it, so the steps cannot be reordered here without breaking the 1e-6 comparisons.
SurfaceRgb weatheredAndVignetted(SurfaceRgb c, float x, float y, float w, float h)
{
    // Noise at 0.58 or below gives no mottling; the ramp reaches full strength near 0.78.
    const float m = unit((fractalNoise(x / 9, y / 240, 909, 3) - 0.58f) / 0.19999999f);
    // The mottling darkens more toward the bottom. Its weight runs from 0.25 at y = 0 to 0.75 at y
    // = h, so full mottling at the bottom row scales the colour by 1 − 0.6 × 0.75 = 0.55.
    c = times(c, 1 - ss(m) * (y * 0.5f / h + 0.25f) * 0.6f);
    const float l = unit((fractalNoise(x / 5, y / 120, 31337, 2) - 0.66f) / 0.15999997f);
    // Blends up to 35% toward a fixed rust-like colour where this finer noise rises above 0.66.
    c = lerp(c, bytes(0x4a, 0x1d, 0x0c), ss(l) * 0.35f);
    const float q = unit((fractalNoise(x / 70, y / 50, 555, 3) - 0.7f) / 0.10000002f);
    // Broad patches, from noise above 0.7, darken by up to 45%.
    c = times(c, 1 - ss(q) * 0.45f);
    // Sparse speckles: only pixels whose lattice hash exceeds 0.988 drop to 45%. Coordinates are
    // truncated to the integer lattice.
    if (hashToUnit(latticeHash(static_cast<int>(x), static_cast<int>(y), 5)) > 0.988f)
        c = times(c, 0.45f);
    // u and v run from −1 to 1 across the window. At a corner u² + v² = 2, and 2 × 0.6 = 1.2
    // clamps to 1, so the vignette factor there is 1 − 0.45 = 0.55; at the centre it is 1.
    const float u = (x / w - 0.5f) * 2;
    const float v = (y / h - 0.5f) * 2;
    const float light = (1 - std::min((u * u + v * v) * 0.6f, 1.0f) * 0.45f) *
                        (fractalNoise(x / 260, y / 260, 77, 2) * 0.28f + 0.72f);
    // The clamp comes last, so earlier steps may leave the range without harm.
    return {unit(light * c.red), unit(light * c.green), unit(light * c.blue)};
}

void expectColour(SurfaceRgb actual, SurfaceRgb expected)
{
    // 1e-6 is tight enough that the expected value must be built with the same float operations as
    // the rule, not merely equivalent ones.
    EXPECT_NEAR(actual.red, expected.red, 1e-6f);
    EXPECT_NEAR(actual.green, expected.green, 1e-6f);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-6f);
}

void expectRgb(juce::Colour c, int r, int g, int b)
{
    EXPECT_EQ(c.getRed(), r);
    EXPECT_EQ(c.getGreen(), g);
    EXPECT_EQ(c.getBlue(), b);
    // The base image is RGB, so every pixel read back is opaque.
    EXPECT_EQ(c.getAlpha(), 255);
}
} // namespace

// The panels come from the layout in the order that decides overlaps and title seeds:
// sections, modules, then the emblem panel.
TEST(ArtworkScene, PanelsOfTheDefaultLayoutInOrder)
{
    const auto layout = computeWindowLayout(1180, 850);
    const auto scene = artworkScene(layout);
    // The cast compares only the WindowLayout part of the scene, showing the scene carries the
    // layout unchanged.
    EXPECT_TRUE(static_cast<const WindowLayout&>(scene) == layout);
    // 18 titled panels plus the untitled emblem panel at index 18, matching the 18 entries
    // panelTitleLettering returns.
    ASSERT_EQ(scene.panels.size(), 19u);
    struct Expected
    {
        size_t index;
        const char* title;
        juce::Rectangle<float> bounds;
        bool highlighted;
    };
    for (const auto& e : {Expected{0, "VOICE", {12, 140, 434, 158}, true},
                          Expected{1, "LAYER", {454, 140, 407, 158}, false},
                          Expected{2, "DEMON", {869, 140, 299, 158}, true},
                          Expected{7, "IN / OUT", {815, 306, 353, 158}, false},
                          Expected{12, "LO-FI", {962, 472, 206, 158}, true},
                          Expected{13, "STUTTER", {12, 652, 425, 186}, false},
                          Expected{17, "DIVE", {986, 652, 182, 186}, false},
                          Expected{18, "", {636, 14, 262, 88}, false}})
    {
        SCOPED_TRACE(e.index);
        const auto& panel = scene.panels[e.index];
        EXPECT_EQ(panel.title, e.title);
        EXPECT_EQ(panel.bounds, e.bounds);
        EXPECT_EQ(panel.highlighted, e.highlighted);
    }
    int highlighted = 0;
    for (const auto& panel : scene.panels)
        highlighted += panel.highlighted ? 1 : 0;
    // Only the three checked above may be highlighted; a fourth would also break the flame-title
    // checks.
    EXPECT_EQ(highlighted, 3);

    // A different size is a different scene.
    EXPECT_TRUE(artworkScene(computeWindowLayout(1181, 850)) != scene);
}

TEST(ArtworkBasePixel, TopLeftCornerIsAnUnshadowedGap)
{
    const auto scene = defaultScene();
    const auto place = placeOfBasePixel(scene, 0, 0);
    EXPECT_EQ(place.surface, BaseSurface::gap);
    EXPECT_FALSE(place.shadowed);
    const auto c = basePixelColour(scene, 0, 0);
    // Scaling by 255 gives 46.1, 19.3 and 7.3, consistent with the bytes 46, 19 and 7 checked
    // below.
    EXPECT_NEAR(c.red, 0.1809f, 0.0005f);
    EXPECT_NEAR(c.green, 0.0755f, 0.0005f);
    EXPECT_NEAR(c.blue, 0.0288f, 0.0005f);
    expectRgb(basePixel(scene, 0, 0), 46, 19, 7);
}

TEST(ArtworkBasePixel, CentreOfTheEyesRecess)
{
    const auto scene = defaultScene();
    EXPECT_EQ(placeOfBasePixel(scene, 145, 60).surface, BaseSurface::eyesRecess);
    expectRgb(basePixel(scene, 145, 60), 21, 4, 3);
}

TEST(ArtworkBasePixel, DividerPixelFollowsTheHazardPlate)
{
    const auto scene = defaultScene();
    // The middle of the divider, a point near its left end, and the last column of the 1180-wide
    // window.
    for (const auto& [x, y] : {std::pair{500, 123}, std::pair{13, 118}, std::pair{1179, 129}})
    {
        SCOPED_TRACE(juce::String(x) + ", " + juce::String(y));
        ASSERT_EQ(placeOfBasePixel(scene, x, y).surface, BaseSurface::hazardPlate);
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        const float n = fractalNoise(fx / 12, fy * 0.25f, 2024, 3);
        // 45° stripes along x + y with a period of 28: 14 red, then 14 dark. The +1000 keeps
        // fmod's argument positive. For (500, 123), 1623 mod 28 = 27, which gives dark; for (13,
        // 118), 1131 mod 28 = 11, which gives red.
        const auto stripe =
            std::fmod(fx + fy + 1000, 28.0f) < 14 ? bytes(138, 24, 16) : bytes(20, 16, 16);
        const float k = ss(unit((n - 0.5f) / 0.18f));
        // A per-pixel grain factor of 0.85 plus 0.15 times the hash.
        const float g = hashToUnit(latticeHash(x, y, 3)) * 0.15f + 0.85f;
        const auto plate = times(lerp(stripe, surfaceColour(fx, fy, 0.3f, 99), k), g);
        expectColour(basePixelColour(scene, x, y), weatheredAndVignetted(plate, fx, fy, 1180, 850));
    }
}

TEST(ArtworkBasePixel, PanelPixelFollowsTheIronPlate)
{
    const auto scene = defaultScene();
    // Near the corner of VOICE (rim corrosion counts), in the middle of LAYER, on DIVE.
    for (const auto& [x, y, edge] :
         {std::tuple{20, 150, 8.0f}, std::tuple{600, 220, 78.0f}, std::tuple{1160, 700, 8.0f}})
    {
        SCOPED_TRACE(juce::String(x) + ", " + juce::String(y));
        const auto place = placeOfBasePixel(scene, x, y);
        ASSERT_EQ(place.surface, BaseSurface::ironPlate);
        EXPECT_FLOAT_EQ(place.edgeDistance, edge);
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        const float n = fractalNoise(fx / 30, fy / 30, 211, 3);
        const SurfaceRgb base{(30 + 21 * n) / 255, (26 + 18 * n) / 255, (23 + 16 * n) / 255};
        // A diamond tread pattern with period 16 along both diagonals. The +2000 keeps x − y
        // positive only for rows up to about 2000; the tall scene below goes past that.
        const float a = std::fmod(fx + fy + 2000, 16.0f) / 16;
        const float b = std::fmod(fx - fy + 2000, 16.0f) / 16;
        const bool tread = (std::abs(a - 0.5f) < 0.08f && std::abs(b - 0.25f) < 0.18f) ||
                           (std::abs(b - 0.5f) < 0.08f && std::abs(a - 0.75f) < 0.18f);
        const auto plate = lerp(base, bytes(74, 64, 56), tread ? 0.55f : 0.0f);
        // Rim corrosion fades over 14 pixels from the edge. At edge 8, e ≈ 0.571 and the rim keeps
        // 0.429 of its strength; at edge 78, e = 1 and the rim is gone.
        const float e = unit(edge / 14);
        const float u = unit((valueNoise(fx / 6, fy / 6, 17) - 0.35f) / 0.25000003f);
        const float rim = ss(u) * (1 - e);
        const float t = unit((fractalNoise(fx / 55, fy / 55, 404, 3) - 0.6f) / 0.14999998f);
        // The patch term and the rim add, and their sum is clamped before blending toward the
        // corroded colour; the whole plate is then dimmed to 0.88.
        const float mix = unit(ss(t) * 0.7f + rim);
        const auto iron = times(lerp(plate, surfaceColour(fx, fy, 0.15f, 1337), mix), 0.88f);
        expectColour(basePixelColour(scene, x, y), weatheredAndVignetted(iron, fx, fy, 1180, 850));
    }
}

TEST(ArtworkBasePixel, ShadowUnderAPanelOrTheRecessDarkensTheGap)
{
    const auto scene = defaultScene();
    // Below VOICE, right of the eyes recess, and an open gap for comparison.
    for (const auto& [x, y, shadowed] : {std::tuple{100, 300, true}, std::tuple{277, 50, true},
                                         std::tuple{280, 50, false}, std::tuple{100, 303, false}})
    {
        SCOPED_TRACE(juce::String(x) + ", " + juce::String(y));
        const auto place = placeOfBasePixel(scene, x, y);
        ASSERT_EQ(place.surface, BaseSurface::gap);
        EXPECT_EQ(place.shadowed, shadowed);
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        auto gap = surfaceColour(fx, fy, 0.1f, 42);
        if (shadowed)
            gap = times(gap, 0.45f);
        expectColour(basePixelColour(scene, x, y), weatheredAndVignetted(gap, fx, fy, 1180, 850));
    }
}

TEST(ArtworkBasePixel, OverlappingPanelsBelongToTheEarlierOne)
{
    const auto scene = smallScene();
    // (80, 50) lies in ONE (10..100) and TWO (70..171): ONE is first in the list.
    const auto place = placeOfBasePixel(scene, 80, 50);
    ASSERT_EQ(place.surface, BaseSurface::ironPlate);
    // Had TWO won, the distance would be 10, to TWO's left side at 70.
    EXPECT_FLOAT_EQ(place.edgeDistance, 20.0f); // to ONE's right side and top
    // The divider wins over the eyes recess and over panels.
    EXPECT_EQ(placeOfBasePixel(scene, 20, 27).surface, BaseSurface::hazardPlate);
    // The untitled third panel is plated like the titled ones, and presetPanel, which starts at x
    // 175, does not claim (160, 10).
    EXPECT_EQ(placeOfBasePixel(scene, 160, 10).surface, BaseSurface::ironPlate);
    EXPECT_EQ(placeOfBasePixel(scene, 5, 5).surface, BaseSurface::eyesRecess);
}

TEST(ArtworkBaseImage, FastRenderingMatchesThePlainRuleForAnyThreadCount)
{
    const auto scene = smallScene();
    const auto plain = renderBaseImagePlain(scene);
    ASSERT_TRUE(plain.isValid());
    EXPECT_EQ(plain.getFormat(), juce::Image::RGB);
    for (int threads : {1, 2, 3, 7, 16})
    {
        SCOPED_TRACE(threads);
        // Thread counts include ones that don't divide the 97 rows evenly.
        EXPECT_TRUE(pixelprobe::sameBytes(renderBaseImage(scene, threads), plain));
    }
    // Rows far below the top make x - y + 2000 negative for the tread pattern.
    ArtworkScene tall;
    // At rows such as 2050, x − y + 2000 is negative (−50 for x = 0), and std::fmod then returns a
    // negative remainder. The fast path has to reproduce that sign to match the plain rule.
    tall.width = 41;
    tall.height = 2110;
    tall.panels.push_back({{0.0f, 2040.0f, 41.0f, 60.0f}, "LOW", false});
    tall.dividerStrip = {0, 2101, 41, 5};
    EXPECT_TRUE(pixelprobe::sameBytes(renderBaseImage(tall, 4), renderBaseImagePlain(tall)));
    // And the plain image holds the rule's pixels.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{80, 50}, std::pair{202, 96}})
        EXPECT_EQ(plain.getPixelAt(x, y), basePixel(scene, x, y));
}

TEST(ArtworkRender, FastRenderingIsBitIdenticalToAPlainSingleThreadedOne)
{
    const auto scene = defaultScene();
    // The single-threaded {true, 1} rendering is the reference for the fast {false, 6} one.
    const auto plain = renderArtwork(scene, {true, 1});
    const auto fast = renderArtwork(scene, {false, 6});
    EXPECT_TRUE(pixelprobe::sameBytes(fast.background, plain.background));
    EXPECT_TRUE(pixelprobe::sameBytes(fast.overlay, plain.overlay));
    // Odd sizes and the smallest window.
    auto tiny = smallScene();
    for (const auto& [w, h] : {std::pair{203, 97}, std::pair{1, 1}, std::pair{2, 3}})
    {
        SCOPED_TRACE(juce::String(w) + " x " + juce::String(h));
        // Only the size changes, so the panels lie mostly or wholly outside a 1 x 1 or 2 x 3
        // image, which the rendering must clip.
        tiny.width = w;
        tiny.height = h;
        EXPECT_TRUE(pixelprobe::sameBytes(renderArtwork(tiny, {false, 3}).background,
                                          renderArtwork(tiny, {true, 1}).background));
    }
}

// The base image is computed in bands of rows shared among the threads and the emblem is drawn
// through a part of the image of its own: any number of threads gives the one-thread picture.
TEST(ArtworkRender, BandedPaintingMatchesOneThreadForAnyThreadCount)
{
    const auto scene = smallScene();
    // The one-thread fast rendering is the reference, so this checks banding alone, separately
    // from the plain-versus-fast comparison.
    const auto reference = renderArtwork(scene, {false, 1}).background;
    for (const int threads : {2, 3, 5, 8})
    {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(
            pixelprobe::sameBytes(renderArtwork(scene, {false, threads}).background, reference));
    }
}

TEST(ArtworkRender, ImagesHaveTwiceTheWindowsResolution)
{
    const auto images = renderArtwork(defaultScene(), {false, backgroundThreadCount()});
    ASSERT_TRUE(images.background.isValid());
    ASSERT_TRUE(images.overlay.isValid());
    EXPECT_EQ(images.background.getFormat(), juce::Image::RGB);
    // Twice 1180 x 850.
    EXPECT_EQ(images.background.getWidth(), 2360);
    EXPECT_EQ(images.background.getHeight(), 1700);
    EXPECT_EQ(images.overlay.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(images.overlay.getWidth(), 660);
    EXPECT_EQ(images.overlay.getHeight(), 168);
}

TEST(ArtworkRender, SameSceneGivesTheSamePixelsEveryTime)
{
    const auto scene = smallScene();
    const auto first = renderArtwork(scene, {false, 3});
    const auto second = renderArtwork(scene, {false, 1});
    EXPECT_TRUE(pixelprobe::sameBytes(first.background, second.background));
    EXPECT_TRUE(pixelprobe::sameBytes(first.overlay, second.overlay));
    // A different layout is a different picture.
    auto moved = scene;
    // A one-pixel shift of one panel must change the picture, so a cached image can't be reused
    // across layouts.
    moved.panels[1].bounds = moved.panels[1].bounds.translated(1.0f, 0.0f);
    EXPECT_FALSE(
        pixelprobe::sameBytes(renderArtwork(moved, {false, 3}).background, first.background));
}

TEST(ArtworkRender, TitleSeedsRunThroughTheTitledPanelsInOrder)
{
    const auto titles = panelTitleLettering(defaultScene());
    ASSERT_EQ(titles.size(), 18u);
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(titles[i].seed, static_cast<int>(i) + 10) << titles[i].title;
    EXPECT_EQ(titles[12].title, "LO-FI");
    EXPECT_EQ(titles[13].title, "STUTTER");
    EXPECT_EQ(titles[17].seed, 27);
    for (const auto& t : titles)
        EXPECT_EQ(t.colour, hasFlameTitle(t.title) ? EditorPalette::flame : EditorPalette::bone)
            << t.title;
    // Inset from VOICE {12, 140, 434, 158}: 14 in from its left, 4 down from its top, 18 high, and
    // ending at 420, 26 short of its right edge at 446.
    EXPECT_EQ(titles[0].area, juce::Rectangle<float>(26, 144, 394, 18));
}

TEST(ArtworkRender, WindowScaleBackdropIsTheFrameworksDrawAtHalfSize)
{
    const auto scene = smallScene();
    const auto images = renderArtwork(scene, {false, 2});
    const auto copies = artworkAtWindowScale(images, scene.titleArea, scene.width, scene.height);
    ASSERT_EQ(copies.backdrop.getWidth(), 203);
    ASSERT_EQ(copies.backdrop.getHeight(), 97);
    juce::Image drawn(juce::Image::RGB, 203, 97, true);
    {
        juce::Graphics g(drawn);
        g.drawImage(images.background, drawn.getBounds().toFloat(),
                    juce::RectanglePlacement::stretchToFit);
    }
    // The window-scale backdrop may differ from the framework's stretched draw by one level at
    // most.
    EXPECT_LE(pixelprobe::largestChannelDifference(copies.backdrop, drawn), 1);
    // A copy of the title exists only where the title has an image.
    EXPECT_TRUE(copies.title.isValid());
    EXPECT_FALSE(
        artworkAtWindowScale({images.background, {}}, scene.titleArea, 203, 97).underlay.isValid());
}

// At exactly half the size the window-scale backdrop is computed on the helpers rather than
// drawn: every pixel must be the framework's own, whatever the content (noise with sharp steps
// and the full range of levels) and size (odd widths, one pixel).
TEST(ArtworkRender, WindowScaleBackdropHoldsExactlyTheFrameworksPixels)
{
    for (const auto& [w, h] : {std::pair{203, 97}, std::pair{64, 33}, std::pair{1, 1}})
    {
        SCOPED_TRACE(juce::String(w) + " x " + juce::String(h));
        juce::Image backdrop(juce::Image::RGB, 2 * w, 2 * h, false);
        // The seed depends on the size, so each case gets its own noise, covering sharp steps and
        // the full range of levels.
        juce::Random random(w * 1000 + h);
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x)
                backdrop.setPixelAt(x, y,
                                    juce::Colour(static_cast<juce::uint8>(random.nextInt(256)),
                                                 static_cast<juce::uint8>(random.nextInt(256)),
                                                 static_cast<juce::uint8>(random.nextInt(256))));
        juce::Image drawn(juce::Image::RGB, w, h, true);
        {
            juce::Graphics g(drawn);
            g.drawImage(backdrop, drawn.getBounds().toFloat(),
                        juce::RectanglePlacement::stretchToFit);
        }
        // An empty title area, so only the backdrop path is exercised.
        const auto copies = artworkAtWindowScale({backdrop, {}}, {0, 0, 0, 0}, w, h);
        EXPECT_TRUE(pixelprobe::sameBytes(copies.backdrop, drawn));
    }
}

TEST(ArtworkRender, TitleOverlayTooSmallForAnImageIsLeftOut)
{
    // Zero width gives no image.
    EXPECT_FALSE(renderTitleOverlay({10, 10, 0, 70}).isValid());
    const auto tiny = renderTitleOverlay({0, 0, 3, 0});
    ASSERT_TRUE(tiny.isValid());
    // The width is doubled, 3 to 6, while a zero height still yields 28 rows.
    EXPECT_EQ(tiny.getWidth(), 6);
    EXPECT_EQ(tiny.getHeight(), 28);
}

// ---------------------------------------------------------------------------------------------
// Through the window itself.

TEST(EditorArtwork, OpensWithImagesOfTheDefaultSize)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    ASSERT_TRUE(inspector.backgroundImage().isValid());
    EXPECT_EQ(inspector.backgroundImage().getWidth(), 2360);
    EXPECT_EQ(inspector.backgroundImage().getHeight(), 1700);
    ASSERT_TRUE(inspector.overlayImage().isValid());
    EXPECT_EQ(inspector.overlayImage().getWidth(), 660);
    EXPECT_EQ(inspector.overlayImage().getHeight(), 168);
}

TEST(EditorArtwork, SceneComesFromTheWindowsLayout)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    const auto scene = artworkScene(inspector.layout());
    EXPECT_EQ(scene, defaultScene());
    // The window's images are the ones a fresh rendering of that scene gives.
    const auto fresh = renderArtwork(scene, {false, 2});
    EXPECT_TRUE(pixelprobe::sameBytes(fresh.background, inspector.backgroundImage()));
    EXPECT_TRUE(pixelprobe::sameBytes(fresh.overlay, inspector.overlayImage()));

    // A new size renders the scene of the new layout.
    editor.setSize(1000, 700);
    const auto resized = renderArtwork(artworkScene(computeWindowLayout(1000, 700)), {false, 2});
    EXPECT_TRUE(pixelprobe::sameBytes(resized.background, inspector.backgroundImage()));
    EXPECT_TRUE(pixelprobe::sameBytes(resized.overlay, inspector.overlayImage()));
}

TEST(EditorArtwork, HighlightedSectionsHaveFlameTitles)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    const auto& background = inspector.backgroundImage();
    ASSERT_TRUE(background.isValid());

    // Flame lettering is strongly red; bone lettering is pale with a lot of green.
    const auto countLetteringPixels = [&](juce::Rectangle<float> area, bool flame)
    {
        int count = 0;
        // Title areas are in window coordinates. Doubling maps them onto the background image, and
        // the container rounds outward so no edge pixel is lost.
        const auto r = (area * 2.0f).getSmallestIntegerContainer();
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = background.getPixelAt(x, y);
                // Both thresholds are strict, so a pixel can count as flame or bone but never as
                // both.
                const bool isFlame = c.getRed() > 180 && c.getGreen() < 120 && c.getBlue() < 90;
                const bool isBone = c.getRed() > 150 && c.getGreen() > 135 && c.getBlue() > 105;
                count += (flame ? isFlame : isBone) ? 1 : 0;
            }
        return count;
    };
    const auto titles = panelTitleLettering(artworkScene(inspector.layout()));
    ASSERT_EQ(titles.size(), 18u);
    for (const auto& t : titles)
    {
        SCOPED_TRACE(t.title.toStdString());
        const bool flame = hasFlameTitle(t.title);
        // At least 31 pixels of its own colour and at most 4 of the other, so one title drawn in
        // the wrong colour fails.
        EXPECT_GT(countLetteringPixels(t.area, flame), 30);
        EXPECT_LT(countLetteringPixels(t.area, !flame), 5);
    }
}

TEST(EditorArtwork, ReopeningAtTheSameSizeGivesTheSamePixels)
{
    MorthwickProcessor processor;
    auto first = std::make_unique<MorthwickEditor>(processor);
    const auto image = EditorInspector{*first}.backgroundImage();
    first.reset();
    MorthwickEditor second(processor);
    EXPECT_TRUE(pixelprobe::sameBytes(EditorInspector{second}.backgroundImage(), image));
    second.setSize(1000, 700);
    // Twice 1000.
    EXPECT_EQ(EditorInspector{second}.backgroundImage().getWidth(), 2000);
}

TEST(EditorArtwork, ZeroSizeLeavesBothImagesUntouched)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    const auto background = inspector.backgroundImage();
    const auto overlay = inspector.overlayImage();
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 850}, std::pair{1180, 0}})
    {
        editor.setSize(w, h);
        inspector.renderBackground();
        // Comparing pixel-data pointers checks that the very same images are kept, not just equal
        // pixels, whenever either dimension is zero.
        EXPECT_EQ(inspector.backgroundImage().getPixelData(), background.getPixelData());
        EXPECT_EQ(inspector.overlayImage().getPixelData(), overlay.getPixelData());
        EXPECT_EQ(inspector.backgroundImage().getWidth(), 2360);
    }
}

TEST(EditorArtwork, AnySizeAHostMayGiveRendersWithoutFault)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    for (const auto& [w, h] :
         {std::pair{1, 1}, std::pair{100, 80}, std::pair{4000, 3000}, std::pair{37, 900}})
    {
        SCOPED_TRACE(juce::String(w) + " x " + juce::String(h));
        editor.setSize(w, h);
        ASSERT_TRUE(inspector.backgroundImage().isValid());
        // 4000 x 3000 gives an 8000 x 6000 background. Sizes this large or this thin still keep
        // the exact doubling.
        EXPECT_EQ(inspector.backgroundImage().getWidth(), 2 * w);
        EXPECT_EQ(inspector.backgroundImage().getHeight(), 2 * h);
        juce::Image frame(juce::Image::ARGB, w, h, true);
        juce::Graphics g(frame);
        // Painting into a frame of the window's size exercises the draw path at each of these
        // sizes.
        editor.paint(g);
    }
}
