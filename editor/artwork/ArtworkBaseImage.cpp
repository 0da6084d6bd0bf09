#include "artwork/ArtworkBaseImage.h"

#include "pixels/BackgroundTask.h"

#include "pixels/ProceduralNoise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
// ------------------------------------------------------------------------------------------
// Which surface a pixel shows. The list of panels is walked in order, so an earlier panel wins
// where panels overlap; only a pixel outside every panel can be shadowed.

struct RowPanels
{
    // The panels that can hold or shadow a pixel of one row, in list order.
    std::vector<const BackgroundPanel*> panels;

    void collect(const ArtworkScene& scene, int y)
    {
        panels.clear();
        const auto fy = static_cast<float>(y);
        for (const auto& panel : scene.panels)
        {
            const auto& b = panel.bounds;
            const bool inRows = fy >= b.getY() && fy < b.getBottom();
            const bool inShadowRows = fy >= b.getY() + 4.0f && fy < b.getBottom() + 4.0f;
            if (inRows || inShadowRows)
                panels.push_back(&panel);
        }
    }
};

BasePlace placeAmong(const ArtworkScene& scene, const std::vector<const BackgroundPanel*>& panels,
                     int x, int y)
{
    BasePlace place;
    const juce::Point<int> pixel{x, y};
    const juce::Point<float> point{static_cast<float>(x), static_cast<float>(y)};

    const BackgroundPanel* home = nullptr;
    for (const auto* panel : panels)
    {
        if (panel->bounds.contains(point))
        {
            home = panel;
            break;
        }
        if (panel->bounds.translated(3.0f, 4.0f).contains(point))
            place.shadowed = true;
    }
    if (scene.eyesPanel.translated(3, 4).contains(pixel) && !scene.eyesPanel.contains(pixel))
        place.shadowed = true;

    if (scene.dividerStrip.contains(pixel))
        place.surface = BaseSurface::hazardPlate;
    else if (scene.eyesPanel.contains(pixel))
        place.surface = BaseSurface::eyesRecess;
    else if (home != nullptr)
    {
        const auto& b = home->bounds;
        place.surface = BaseSurface::ironPlate;
        place.edgeDistance = std::min({point.x - b.getX(), b.getRight() - point.x,
                                       point.y - b.getY(), b.getBottom() - point.y});
    }
    return place;
}

// ------------------------------------------------------------------------------------------
// The rule itself, written once over the lane type: one pixel (float lanes of width one) for the
// plain rendering and the single-pixel functions, four neighbouring pixels of a row for the fast
// rendering.

using namespace procedural;

constexpr Rgb<float> stripeRed = rgbOf(0xff8a1810u);
constexpr Rgb<float> stripeBlack = rgbOf(0xff141010u);
constexpr Rgb<float> treadRidge = rgbOf(0xff4a4038u);
constexpr Rgb<float> darkOxide = rgbOf(0xff4a1d0cu);

// The ramps of the noise layers.
constexpr Ramp hazardWear = rampBetween(0.5f, 0.68f);
constexpr Ramp rimCorrosion = rampBetween(0.35f, 0.6f);
constexpr Ramp oxidePatch = rampBetween(0.6f, 0.75f);
constexpr Ramp streak = rampBetween(0.58f, 0.78f);
constexpr Ramp oxideRun = rampBetween(0.66f, 0.82f);
// One unit in the last place narrower than 0.8f - 0.7f: the grime ramp was always written with
// this width, and a pixel at its top is clamped to 1 either way.
constexpr Ramp grime{0.7f, 0.10000002f};

// The hazard stripes alternate every 14 units of x + y; the tread ridges cross on a 16-unit grid.
// Both on integer coordinates: the remainder of integers is exact in float, so these agree with
// fmod on the coordinates as floats (a remainder keeps the sign of the dividend in both).
bool onRedStripe(int x, int y)
{
    return static_cast<float>((x + y + 1000) % 28) < 14.0f;
}

bool onTread(int x, int y)
{
    const float a = static_cast<float>((x + y + 2000) % 16) / 16.0f;
    const float b = static_cast<float>((x - y + 2000) % 16) / 16.0f;
    return (std::abs(a - 0.5f) < 0.08f && std::abs(b - 0.25f) < 0.18f) ||
           (std::abs(b - 0.5f) < 0.08f && std::abs(a - 0.75f) < 0.18f);
}

// Pixels (x0 + lane, y) of one row. Lanes beyond the row's end are gap pixels, computed and
// dropped.
template <typename F> struct Group
{
    static constexpr int width = LaneTraits<F>::width;
    int x0 = 0;
    int y = 0;
    F x{};                           // the pixels' x as floats
    typename LaneTraits<F>::Ints ix; // and as integers
    BasePlace places[width];

    template <typename PerLane> auto perLane(PerLane&& value) const
    {
        using Value = decltype(value(0));
        Value lanes[width];
        for (int i = 0; i < width; ++i)
            lanes[i] = value(i);
        if constexpr (std::is_same_v<Value, bool>)
            return LaneTraits<F>::maskOf(lanes);
        else
            return LaneTraits<F>::load(lanes);
    }

    auto lanesOn(BaseSurface surface) const
    {
        return perLane([&](int i) { return places[i].surface == surface; });
    }
};

template <typename F> Rgb<F> hazardPlate(const Group<F>& group)
{
    const auto fy = static_cast<float>(group.y);
    const F n = fractalNoise(group.x / 12.0f, fy * 0.25f, 2024, 3);
    const auto red = group.perLane([&](int i) { return onRedStripe(group.x0 + i, group.y); });
    const Rgb<F> stripe = selected(red, splatRgb<F>(stripeRed), splatRgb<F>(stripeBlack));
    const F k = smooth(rise(n, hazardWear));
    const Rgb<F> c = surfaceColour(group.x, fy, 0.3f, 99);
    const F g = unitOfHash(latticeHashes(group.ix, group.y, 3)) * 0.15f + 0.85f;
    return scaled(mixed(stripe, c, k), g);
}

template <typename F> Rgb<F> eyesRecess(const ArtworkScene& scene, const Group<F>& group)
{
    const auto fy = static_cast<float>(group.y);
    const auto eyes = scene.eyesPanel.toFloat();
    const F dx = (group.x - eyes.getCentreX()) / (eyes.getWidth() / 2.0f);
    const float dy = (fy - eyes.getCentreY()) / (eyes.getHeight() / 2.0f);
    const F f = clamp01(1.0f - squareRoot(0.7f * (dx * dx) + dy * dy));
    const F n = fractalNoise(group.x / 26.0f, fy / 18.0f, 666, 4);
    const F v = (n * 0.55f + 0.45f) * f;
    return {(4.0f + 38.0f * v) / 255.0f, (3.0f + 5.0f * v) / 255.0f, (3.0f + 3.0f * v) / 255.0f};
}

template <typename F> Rgb<F> ironPlate(const Group<F>& group)
{
    const auto fy = static_cast<float>(group.y);
    const F x = group.x;
    const F n = fractalNoise(x / 30.0f, fy / 30.0f, 211, 3);
    const Rgb<F> base{(30.0f + 21.0f * n) / 255.0f, (26.0f + 18.0f * n) / 255.0f,
                      (23.0f + 16.0f * n) / 255.0f};
    const F tread = group.perLane(
        [&](int i) { return (onTread(group.x0 + i, group.y) ? 1.0f : 0.0f) * 0.55f; });
    const Rgb<F> plate = mixed(base, splatRgb<F>(treadRidge), tread);
    // The rim corrodes within 14 pixels of the panel's edge.
    const F e = clamp01(group.perLane([&](int i) { return group.places[i].edgeDistance; }) / 14.0f);
    const F rim = smooth(rise(valueNoise(x / 6.0f, fy / 6.0f, 17), rimCorrosion)) * (1.0f - e);
    const F t = rise(fractalNoise(x / 55.0f, fy / 55.0f, 404, 3), oxidePatch);
    const F mix = clamp01(smooth(t) * 0.7f + rim);
    return scaled(mixed(plate, surfaceColour(x, fy, 0.15f, 1337), mix), 0.88f);
}

template <typename F> Rgb<F> gap(const Group<F>& group)
{
    const Rgb<F> c = surfaceColour(group.x, static_cast<float>(group.y), 0.1f, 42);
    const auto shadowed = group.perLane([&](int i) { return group.places[i].shadowed; });
    return selected(shadowed, scaled(c, 0.45f), c);
}

template <typename F> Rgb<F> weathered(Rgb<F> colour, const Group<F>& group, float h)
{
    const auto fy = static_cast<float>(group.y);
    const F x = group.x;
    // Vertical streaks, darker toward the bottom.
    const F m = rise(fractalNoise(x / 9.0f, fy / 240.0f, 909, 3), streak);
    colour = scaled(colour, 1.0f - smooth(m) * (fy * 0.5f / h + 0.25f) * 0.6f);
    const F l = rise(fractalNoise(x / 5.0f, fy / 120.0f, 31337, 2), oxideRun);
    colour = mixed(colour, splatRgb<F>(darkOxide), smooth(l) * 0.35f);
    const F q = rise(fractalNoise(x / 70.0f, fy / 50.0f, 555, 3), grime);
    colour = scaled(colour, 1.0f - smooth(q) * 0.45f);
    // About one pixel in 83 is a dark speck.
    const auto speck = unitOfHash(latticeHashes(group.ix, group.y, 5)) > 0.988f;
    return selected(speck, scaled(colour, 0.45f), colour);
}

template <typename F> Rgb<F> vignetted(Rgb<F> colour, const Group<F>& group, float w, float h)
{
    const auto fy = static_cast<float>(group.y);
    const F x = group.x;
    const F u = (x / w - 0.5f) * 2.0f;
    const float v = (fy / h - 0.5f) * 2.0f;
    const F light = (1.0f - minOne((u * u + v * v) * 0.6f) * 0.45f) *
                    (fractalNoise(x / 260.0f, fy / 260.0f, 77, 2) * 0.28f + 0.72f);
    return {clamp01(light * colour.red), clamp01(light * colour.green),
            clamp01(light * colour.blue)};
}

template <typename F> Rgb<F> pixels(const ArtworkScene& scene, const Group<F>& group)
{
    const auto hazard = group.lanesOn(BaseSurface::hazardPlate);
    const auto eyes = group.lanesOn(BaseSurface::eyesRecess);
    const auto iron = group.lanesOn(BaseSurface::ironPlate);
    const auto gaps = group.lanesOn(BaseSurface::gap);

    // Each surface present in the group is computed for all its lanes and kept where it
    // belongs; a group on a border pays for two surfaces instead of falling back to one pixel
    // at a time.
    Rgb<F> colour = splatRgb<F>({});
    if (any(hazard))
        colour = selected(hazard, hazardPlate(group), colour);
    if (any(eyes))
        colour = selected(eyes, eyesRecess(scene, group), colour);
    if (any(iron))
        colour = selected(iron, ironPlate(group), colour);
    if (any(gaps))
        colour = selected(gaps, gap(group), colour);

    const auto w = static_cast<float>(scene.width);
    const auto h = static_cast<float>(scene.height);
    // The eyes recess is not weathered.
    if (!all(eyes))
        colour = selected(eyes, colour, weathered(colour, group, h));
    return vignetted(colour, group, w, h);
}

template <typename F> Group<F> groupAt(int x0, int y)
{
    Group<F> group;
    group.x0 = x0;
    group.y = y;
    float xs[Group<F>::width];
    for (int i = 0; i < Group<F>::width; ++i)
        xs[i] = static_cast<float>(x0 + i);
    group.x = LaneTraits<F>::load(xs);
    group.ix = floorToInt(group.x);
    return group;
}

SurfaceRgb pixelColour(const ArtworkScene& scene, const BasePlace& place, int x, int y)
{
    auto group = groupAt<float>(x, y);
    group.places[0] = place;
    return pixels(scene, group);
}

// The same conversion as juce::Colour::fromFloatRGBA.
juce::uint8 toByte(float v)
{
    return v <= 0.0f ? 0
                     : (v >= 1.0f ? 255 : static_cast<juce::uint8>(juce::roundToInt(v * 255.0f)));
}

// Rows firstRow .. endRow - 1 into packed RGB rows of rowBytes each, row 0 at `rows`.
void renderRows(const ArtworkScene& scene, juce::uint8* rows, size_t rowBytes, int firstRow,
                int endRow)
{
    using F = Floats;
    constexpr int lanes = LaneTraits<F>::width;
    RowPanels rowPanels;
    rowPanels.panels.reserve(scene.panels.size());
    for (int y = firstRow; y < endRow; ++y)
    {
        rowPanels.collect(scene, y);
        for (int x0 = 0; x0 < scene.width; x0 += lanes)
        {
            auto group = groupAt<F>(x0, y);
            for (int i = 0; i < lanes && x0 + i < scene.width; ++i)
                group.places[i] = placeAmong(scene, rowPanels.panels, x0 + i, y);

            const Rgb<F> colour = pixels(scene, group);
            float red[lanes], green[lanes], blue[lanes];
            LaneTraits<F>::store(red, colour.red);
            LaneTraits<F>::store(green, colour.green);
            LaneTraits<F>::store(blue, colour.blue);
            for (int i = 0; i < lanes && x0 + i < scene.width; ++i)
                reinterpret_cast<juce::PixelRGB*>(rows + static_cast<size_t>(y) * rowBytes)[x0 + i]
                    .setARGB(255, toByte(red[i]), toByte(green[i]), toByte(blue[i]));
        }
    }
}
} // namespace

BasePlace placeOfBasePixel(const ArtworkScene& scene, int x, int y)
{
    std::vector<const BackgroundPanel*> panels;
    for (const auto& panel : scene.panels)
        panels.push_back(&panel);
    return placeAmong(scene, panels, x, y);
}

SurfaceRgb basePixelColour(const ArtworkScene& scene, int x, int y)
{
    return pixelColour(scene, placeOfBasePixel(scene, x, y), x, y);
}

juce::Colour basePixel(const ArtworkScene& scene, int x, int y)
{
    const SurfaceRgb c = basePixelColour(scene, x, y);
    return juce::Colour::fromFloatRGBA(c.red, c.green, c.blue, 1.0f);
}

juce::Image renderBaseImagePlain(const ArtworkScene& scene)
{
    if (scene.width <= 0 || scene.height <= 0)
        return {};
    juce::Image image(juce::Image::RGB, scene.width, scene.height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            pixels.setPixelColour(x, y, basePixel(scene, x, y));
    return image;
}

void renderBaseRows(const ArtworkScene& scene, PixelRows& rows, int firstRow, int endRow)
{
    renderRows(scene, rows.row(0), rows.lineStride(), firstRow, endRow);
}

juce::Image renderBaseImage(const ArtworkScene& scene, int threads)
{
    if (scene.width <= 0 || scene.height <= 0)
        return {};
    PixelRows rows(juce::Image::RGB, scene.width, scene.height);
    shareRowBands({scene.height, 8}, threads,
                  [&](int firstRow, int endRow) { renderBaseRows(scene, rows, firstRow, endRow); });
    return rows.toImage();
}
