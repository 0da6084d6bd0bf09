/*
 * Paints the base layer of the editor background. Each pixel is placed on a surface: hazard strip,
 * eyes recess, iron plate, or the gap between panels, which panels can shadow. It is then coloured
 * by that surface's noise texture, weathered everywhere but the eyes recess, and lit by a
 * vignette. The rule exists twice: a plain per-pixel form behind basePixel and
 * renderBaseImagePlain, and a four-lane form over artwork_lanes that renderBaseImage runs in row
 * bands across threads. The four-lane form follows the plain steps, sharing one y per group and
 * filtering panels per row with RowPanels.
 */
#include "ArtworkBaseImage.h"

#include "ArtworkLanes.h"
#include "ArtworkThreads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
// Multipliers of the lattice hash. Because the hash is linear in x and y, a neighbouring corner's
// hash is the current one plus xStep or yStep, which latticeNoise relies on.
constexpr std::uint32_t xStep = 374761393u;
constexpr std::uint32_t yStep = 668265263u;
constexpr std::uint32_t seedStep = 2048144777u;
constexpr std::uint32_t octaveStep = 932021353u;

constexpr float byteToFloat(int byte)
{
    return static_cast<float>(byte) / 255.0f;
}

// ------------------------------------------------------------------------------------------
// Which surface a pixel shows. The list of panels is walked in order, so an earlier panel wins
// where panels overlap; only a pixel outside every panel can be shadowed.

struct RowPanels
{
    // The panels that can hold or shadow a pixel of one row, in list order.
    std::vector<const BackgroundPanel*> panels;

    // A panel is kept if y lies in its rows or in those rows moved 4 down, where its shadow falls.
    // No other panel can contain or shadow a pixel of this row, so placing among the kept ones
    // matches placing among all.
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

    // The first listed panel that contains the point becomes home and ends the walk. Panels before
    // it whose shadow, offset 3 right and 4 down, covers the point mark it shadowed; only the gap
    // surface reads that flag.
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
    // The eyes panel casts the same offset shadow, but not onto itself.
    if (scene.eyesPanel.translated(3, 4).contains(pixel) && !scene.eyesPanel.contains(pixel))
        place.shadowed = true;

    // Precedence runs divider strip, then eyes panel, then home panel; any other pixel keeps
    // BasePlace's default surface.
    if (scene.dividerStrip.contains(pixel))
        place.surface = BaseSurface::hazardPlate;
    else if (scene.eyesPanel.contains(pixel))
        place.surface = BaseSurface::eyesRecess;
    else if (home != nullptr)
    {
        const auto& b = home->bounds;
        place.surface = BaseSurface::ironPlate;
        // Distance to the nearest edge of the home panel. For a panel spanning x 100 to 300 and y
        // 50 to 250, pixel (110, 200) gets min(10, 190, 150, 50) = 10.
        place.edgeDistance = std::min({point.x - b.getX(), b.getRight() - point.x,
                                       point.y - b.getY(), b.getBottom() - point.y});
    }
    return place;
}

// ------------------------------------------------------------------------------------------
// The plain rule, one pixel at a time, with the texture functions themselves.

float smooth(float t)
{
    // Smoothstep: 0 at 0, 0.5 at 0.5, 1 at 1, with zero slope at both ends.
    return t * t * (3.0f - 2.0f * t);
}

float clampUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

SurfaceRgb rgbOf(juce::Colour c)
{
    return {byteToFloat(c.getRed()), byteToFloat(c.getGreen()), byteToFloat(c.getBlue())};
}

SurfaceRgb mixed(SurfaceRgb a, SurfaceRgb b, float k)
{
    return {a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k,
            a.blue + (b.blue - a.blue) * k};
}

SurfaceRgb scaled(SurfaceRgb c, float k)
{
    return {c.red * k, c.green * k, c.blue * k};
}

const SurfaceRgb stripeRed{byteToFloat(138), byteToFloat(24), byteToFloat(16)};
const SurfaceRgb stripeBlack{byteToFloat(20), byteToFloat(16), byteToFloat(16)};
const SurfaceRgb treadRidge{byteToFloat(74), byteToFloat(64), byteToFloat(56)};
const SurfaceRgb darkOxide{byteToFloat(0x4a), byteToFloat(0x1d), byteToFloat(0x0c)};

bool onTread(float fx, float fy)
{
    // Two sets of short diagonal bars repeat every 16 pixels along x + y and x − y.
    const float a = std::fmod(fx + fy + 2000.0f, 16.0f) / 16.0f;
    const float b = std::fmod(fx - fy + 2000.0f, 16.0f) / 16.0f;
    return (std::abs(a - 0.5f) < 0.08f && std::abs(b - 0.25f) < 0.18f) ||
           (std::abs(b - 0.5f) < 0.08f && std::abs(a - 0.75f) < 0.18f);
}

bool onRedStripe(float fx, float fy)
{
    // Diagonal stripes 14 pixels wide repeat every 28 pixels along x + y. (0, 0) gives 1000 mod 28
    // = 20, black, and (8, 0) gives 1008 mod 28 = 0, red.
    return std::fmod(fx + fy + 1000.0f, 28.0f) < 14.0f;
}

SurfaceRgb plainSurface(const ArtworkScene& scene, const BasePlace& place, int x, int y)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    switch (place.surface)
    {
    case BaseSurface::hazardPlate:
    {
        const float n = fractalNoise(fx / 12.0f, fy * 0.25f, 2024, 3);
        const SurfaceRgb stripe = onRedStripe(fx, fy) ? stripeRed : stripeBlack;
        // k blends from stripe to surface colour as the noise rises from 0.5 to 0.68, eased by
        // smooth.
        const float k = smooth(clampUnit((n - 0.5f) / 0.18f));
        const SurfaceRgb c = surfaceColour(fx, fy, 0.3f, 99);
        // A per-pixel hash scales brightness by 0.85 plus 0.15 times its value.
        const float g = hashToUnit(latticeHash(x, y, 3)) * 0.15f + 0.85f;
        return scaled(mixed(stripe, c, k), g);
    }
    case BaseSurface::eyesRecess:
    {
        const auto eyes = scene.eyesPanel.toFloat();
        const float dx = (fx - eyes.getCentreX()) / (eyes.getWidth() / 2.0f);
        const float dy = (fy - eyes.getCentreY()) / (eyes.getHeight() / 2.0f);
        // Elliptical falloff: 1 at the panel's centre. With dx weighted by 0.7, it reaches 0 at
        // about 1.2 half-widths sideways and at exactly one half-height vertically.
        const float f = clampUnit(1.0f - std::sqrt(0.7f * (dx * dx) + dy * dy));
        const float n = fractalNoise(fx / 26.0f, fy / 18.0f, 666, 4);
        const float v = (n * 0.55f + 0.45f) * f;
        // Red dominates: with v = 1 the colour is (42, 8, 6)/255, and with v = 0 it is (4, 3,
        // 3)/255.
        return {(4.0f + 38.0f * v) / 255.0f, (3.0f + 5.0f * v) / 255.0f,
                (3.0f + 3.0f * v) / 255.0f};
    }
    case BaseSurface::ironPlate:
    {
        const float n = fractalNoise(fx / 30.0f, fy / 30.0f, 211, 3);
        const SurfaceRgb base{(30.0f + 21.0f * n) / 255.0f, (26.0f + 18.0f * n) / 255.0f,
                              (23.0f + 16.0f * n) / 255.0f};
        const float tread = onTread(fx, fy) ? 1.0f : 0.0f;
        const SurfaceRgb plate = mixed(base, treadRidge, tread * 0.55f);
        // e reaches 1 at 14 pixels from the panel edge, so the noisy rim fades out over the outer
        // 14 pixels.
        const float e = clampUnit(place.edgeDistance / 14.0f);
        const float u = clampUnit((valueNoise(fx / 6.0f, fy / 6.0f, 17) - 0.35f) / 0.25000003f);
        const float rim = smooth(u) * (1.0f - e);
        const float t =
            clampUnit((fractalNoise(fx / 55.0f, fy / 55.0f, 404, 3) - 0.6f) / 0.14999998f);
        // Broad patches where the large noise passes 0.6 count 70 %, plus the rim. The sum sets
        // how far the plate moves toward surfaceColour before the overall 0.88 darkening.
        const float mix = clampUnit(smooth(t) * 0.7f + rim);
        return scaled(mixed(plate, surfaceColour(fx, fy, 0.15f, 1337), mix), 0.88f);
    }
    case BaseSurface::gap:
        // Gap pixels fall through to the shared code below.
        break;
    }
    const SurfaceRgb c = surfaceColour(fx, fy, 0.1f, 42);
    // Only gap pixels read shadowed, which scales them by 0.45.
    return place.shadowed ? scaled(c, 0.45f) : c;
}

SurfaceRgb plainWeathering(SurfaceRgb colour, int x, int y, float h)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    // Streak noise is stretched 240 to 9 vertically. Its darkening grows toward the bottom: at
    // most 15 % on the top row and 45 % at y = h.
    const float m = clampUnit((fractalNoise(fx / 9.0f, fy / 240.0f, 909, 3) - 0.58f) / 0.19999999f);
    colour = scaled(colour, 1.0f - smooth(m) * (fy * 0.5f / h + 0.25f) * 0.6f);
    const float l =
        clampUnit((fractalNoise(fx / 5.0f, fy / 120.0f, 31337, 2) - 0.66f) / 0.15999997f);
    // Thin oxide lines blend toward darkOxide by up to 35 %.
    colour = mixed(colour, darkOxide, smooth(l) * 0.35f);
    const float q = clampUnit((fractalNoise(fx / 70.0f, fy / 50.0f, 555, 3) - 0.7f) / 0.10000002f);
    // Large blotches darken by up to 45 %.
    colour = scaled(colour, 1.0f - smooth(q) * 0.45f);
    // A sparse speck, where the pixel's hash exceeds 0.988, darkens to 45 %.
    if (hashToUnit(latticeHash(x, y, 5)) > 0.988f)
        colour = scaled(colour, 0.45f);
    return colour;
}

SurfaceRgb plainVignette(SurfaceRgb colour, int x, int y, float w, float h)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const float u = (fx / w - 0.5f) * 2.0f;
    const float v = (fy / h - 0.5f) * 2.0f;
    // u and v run from -1 to 1 across the image. The radial term falls from 1 at the centre to
    // 0.55 once 0.6(u² + v²) reaches 1, as at the corners where u² + v² = 2. It is then scaled by
    // 0.72 plus 0.28 of a broad noise.
    const float light = (1.0f - std::min((u * u + v * v) * 0.6f, 1.0f) * 0.45f) *
                        (fractalNoise(fx / 260.0f, fy / 260.0f, 77, 2) * 0.28f + 0.72f);
    return {clampUnit(light * colour.red), clampUnit(light * colour.green),
            clampUnit(light * colour.blue)};
}

SurfaceRgb plainPixel(const ArtworkScene& scene, const BasePlace& place, int x, int y)
{
    const auto w = static_cast<float>(scene.width);
    const auto h = static_cast<float>(scene.height);
    SurfaceRgb colour = plainSurface(scene, place, x, y);
    // The eyes recess skips weathering; the vignette applies to every surface.
    if (place.surface != BaseSurface::eyesRecess)
        colour = plainWeathering(colour, x, y, h);
    return plainVignette(colour, x, y, w, h);
}

// ------------------------------------------------------------------------------------------
// The same rule for four neighbouring pixels of one row at once. Every noise call of a row has
// the same y, so the lattice row, its weight and its hash term are worked out once per call.

using namespace artwork_lanes;

struct Rgb4
{
    Floats red, green, blue;
};

Rgb4 splatRgb(SurfaceRgb c)
{
    return {splat(c.red), splat(c.green), splat(c.blue)};
}

Rgb4 mixed(Rgb4 a, Rgb4 b, Floats k)
{
    return {a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k,
            a.blue + (b.blue - a.blue) * k};
}

Rgb4 scaled(Rgb4 c, Floats k)
{
    return {c.red * k, c.green * k, c.blue * k};
}

Rgb4 select(Mask m, Rgb4 a, Rgb4 b)
{
    return {artwork_lanes::select(m, a.red, b.red), artwork_lanes::select(m, a.green, b.green),
            artwork_lanes::select(m, a.blue, b.blue)};
}

Floats smooth(Floats t)
{
    return t * t * (3.0f - 2.0f * t);
}

Floats unitOfHash(Ints h)
{
    // Mixes the hash by xor-shift and multiply, keeps the low 24 bits and divides by 2^24 − 1,
    // giving [0, 1] with both ends reachable.
    const Ints t = (h ^ shiftRight(h, 13)) * 1274126177u;
    const Ints u = (t ^ shiftRight(t, 16)) & splatInt(0xffffffu);
    return toFloat(u) / 16777215.0f;
}

Ints latticeHashes(Ints ix, int iy, std::uint32_t seed)
{
    // Unsigned arithmetic wraps. The y and seed term is one scalar shared by all lanes.
    return ix * xStep + (static_cast<std::uint32_t>(iy) * yStep - seed * seedStep);
}

Floats latticeNoise(Floats x, float y, std::uint32_t seed, std::uint32_t hashOffset)
{
    // y is one value for the whole row, so its floor and eased fraction are scalar; only x differs
    // per lane.
    const int iy = static_cast<int>(std::floor(y));
    const float sy = smooth(y - static_cast<float>(iy));
    const Ints ix = floorToInt(x);
    // The cell's other corners come from h by adding xStep, yStep or both, since hash(ix + 1, iy)
    // = hash(ix, iy) + xStep.
    const Ints h = latticeHashes(ix, iy, seed) + hashOffset;
    const Floats c00 = unitOfHash(h);
    const Floats c10 = unitOfHash(h + xStep);
    const Floats c01 = unitOfHash(h + yStep);
    const Floats c11 = unitOfHash(h + (xStep + yStep));
    const Floats sx = smooth(x - toFloat(ix));
    // Expanded bilinear interpolation: c00 + (c10 − c00)·sx + (c01 − c00)·sy + (c00 − c10 − c01 +
    // c11)·sx·sy.
    return ((c11 + ((c00 - c10) - c01)) * sx * sy) + (((c10 - c00) * sx + c00) + (c01 - c00) * sy);
}

Floats valueNoise4(Floats x, float y, std::uint32_t seed)
{
    return latticeNoise(x, y, seed, 0u);
}

Floats fractalNoise4(Floats x, float y, std::uint32_t seed, int octaves)
{
    // Octave amplitudes run 0.5, 0.25, 0.125 while frequency grows 2.03 times per octave. Dividing
    // by their sum, 0.875 for three octaves, keeps the result in the range of one octave.
    float amplitude = 0.5f;
    float frequency = 1.0f;
    Floats sum = splat(0.0f);
    float norm = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        // Each octave adds i × octaveStep to the hash, so octaves sample different lattices.
        const Floats value = latticeNoise(frequency * x, frequency * y, seed,
                                          static_cast<std::uint32_t>(i) * octaveStep);
        sum = sum + value * amplitude;
        norm += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.03f;
    }
    return sum / norm;
}

Rgb4 surfaceColour4(Floats x, float y, float shade, int seed)
{
    const auto s = static_cast<std::uint32_t>(seed);
    const Floats m = fractalNoise4(x / 36.0f, y / 36.0f, s + 7u, 3);
    const Floats v = valueNoise4(x / 7.0f, y / 7.0f, s + 13u);
    const Floats b = fractalNoise4(x / 170.0f, y / 170.0f, s, 4);
    // shade pushes t toward oxide: 0.3 for the hazard plate, 0.15 for iron, 0.1 for the gap.
    const Floats t = clamp01((b + (m - 0.5f) * 0.35f + shade - 0.45f) / 0.17000002f);
    const Floats w = smooth(t);

    const Rgb4 dark = mixed(splatRgb(rgbOf(juce::Colour(0xff1d1815u))),
                            splatRgb(rgbOf(juce::Colour(0xff3a322cu))), m);
    const Floats r = fractalNoise4(x / 20.0f, y / 20.0f, s + 3u, 2);
    Rgb4 oxide = mixed(splatRgb(rgbOf(juce::Colour(0xff4a1d0cu))),
                       splatRgb(rgbOf(juce::Colour(0xff9a4518u))), r);
    const Mask veins = v > 0.72f;
    // any() skips the vein blend when no lane has a vein.
    if (any(veins))
        oxide = select(veins,
                       mixed(oxide, splatRgb(rgbOf(juce::Colour(0xffc0702au))), (v - 0.72f) * 2.5f),
                       oxide);
    return mixed(dark, oxide, w);
}

// Four neighbouring pixels starting at x0 on row y.
struct Group
{
    int x0 = 0;
    int y = 0;
    Floats x;            // the four pixels' x as floats
    Ints ix;             // and as integers
    BasePlace places[4]; // lanes beyond the row's end are gap pixels, computed and dropped
};

Mask lanesOn(const Group& group, BaseSurface surface)
{
    // Turns a per-lane surface test into a lane mask.
    bool lanes[4];
    for (int i = 0; i < 4; ++i)
        lanes[i] = group.places[i].surface == surface;
    return maskOf(lanes);
}

// The stripe and tread tests on integer coordinates: the remainder of integers is exact in
// float, so these agree with the fmod forms of the plain rule bit for bit (a remainder keeps
// the sign of the dividend in both).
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

Rgb4 hazardPlate4(const Group& group)
{
    const auto fy = static_cast<float>(group.y);
    const Floats n = fractalNoise4(group.x / 12.0f, fy * 0.25f, 2024, 3);
    bool red[4];
    // The stripe test stays per lane through the integer form above.
    for (int i = 0; i < 4; ++i)
        red[i] = onRedStripe(group.x0 + i, group.y);
    const Rgb4 stripe = select(maskOf(red), splatRgb(stripeRed), splatRgb(stripeBlack));
    const Floats k = smooth(clamp01((n - 0.5f) / 0.18f));
    const Rgb4 c = surfaceColour4(group.x, fy, 0.3f, 99);
    const Floats g = unitOfHash(latticeHashes(group.ix, group.y, 3)) * 0.15f + 0.85f;
    return scaled(mixed(stripe, c, k), g);
}

Rgb4 eyesRecess4(const ArtworkScene& scene, const Group& group)
{
    const auto fy = static_cast<float>(group.y);
    const auto eyes = scene.eyesPanel.toFloat();
    const Floats dx = (group.x - eyes.getCentreX()) / (eyes.getWidth() / 2.0f);
    const float dy = (fy - eyes.getCentreY()) / (eyes.getHeight() / 2.0f);
    const Floats f = clamp01(1.0f - squareRoot(0.7f * (dx * dx) + dy * dy));
    const Floats n = fractalNoise4(group.x / 26.0f, fy / 18.0f, 666, 4);
    const Floats v = (n * 0.55f + 0.45f) * f;
    return {(4.0f + 38.0f * v) / 255.0f, (3.0f + 5.0f * v) / 255.0f, (3.0f + 3.0f * v) / 255.0f};
}

Rgb4 ironPlate4(const Group& group)
{
    const auto fy = static_cast<float>(group.y);
    const Floats x = group.x;
    const Floats n = fractalNoise4(x / 30.0f, fy / 30.0f, 211, 3);
    const Rgb4 base{(30.0f + 21.0f * n) / 255.0f, (26.0f + 18.0f * n) / 255.0f,
                    (23.0f + 16.0f * n) / 255.0f};
    float tread[4];
    float edge[4];
    for (int i = 0; i < 4; ++i)
    {
        tread[i] = (onTread(group.x0 + i, group.y) ? 1.0f : 0.0f) * 0.55f;
        edge[i] = group.places[i].edgeDistance;
    }
    const Rgb4 plate = mixed(base, splatRgb(treadRidge), load(tread));
    const Floats e = clamp01(load(edge) / 14.0f);
    const Floats u = clamp01((valueNoise4(x / 6.0f, fy / 6.0f, 17) - 0.35f) / 0.25000003f);
    const Floats rim = smooth(u) * (1.0f - e);
    const Floats t = clamp01((fractalNoise4(x / 55.0f, fy / 55.0f, 404, 3) - 0.6f) / 0.14999998f);
    const Floats mix = clamp01(smooth(t) * 0.7f + rim);
    return scaled(mixed(plate, surfaceColour4(x, fy, 0.15f, 1337), mix), splat(0.88f));
}

Rgb4 gap4(const Group& group)
{
    const Rgb4 c = surfaceColour4(group.x, static_cast<float>(group.y), 0.1f, 42);
    bool shadowed[4];
    for (int i = 0; i < 4; ++i)
        shadowed[i] = group.places[i].shadowed;
    return select(maskOf(shadowed), scaled(c, splat(0.45f)), c);
}

Rgb4 weathering4(Rgb4 colour, const Group& group, float h)
{
    const auto fy = static_cast<float>(group.y);
    const Floats x = group.x;
    const Floats m = clamp01((fractalNoise4(x / 9.0f, fy / 240.0f, 909, 3) - 0.58f) / 0.19999999f);
    colour = scaled(colour, 1.0f - smooth(m) * (fy * 0.5f / h + 0.25f) * 0.6f);
    const Floats l =
        clamp01((fractalNoise4(x / 5.0f, fy / 120.0f, 31337, 2) - 0.66f) / 0.15999997f);
    colour = mixed(colour, splatRgb(darkOxide), smooth(l) * 0.35f);
    const Floats q = clamp01((fractalNoise4(x / 70.0f, fy / 50.0f, 555, 3) - 0.7f) / 0.10000002f);
    colour = scaled(colour, 1.0f - smooth(q) * 0.45f);
    const Mask speck = unitOfHash(latticeHashes(group.ix, group.y, 5)) > 0.988f;
    return select(speck, scaled(colour, splat(0.45f)), colour);
}

Rgb4 vignette4(Rgb4 colour, const Group& group, float w, float h)
{
    const auto fy = static_cast<float>(group.y);
    const Floats x = group.x;
    const Floats u = (x / w - 0.5f) * 2.0f;
    const float v = (fy / h - 0.5f) * 2.0f;
    const Floats light = (1.0f - minOne((u * u + v * v) * 0.6f) * 0.45f) *
                         (fractalNoise4(x / 260.0f, fy / 260.0f, 77, 2) * 0.28f + 0.72f);
    return {clamp01(light * colour.red), clamp01(light * colour.green),
            clamp01(light * colour.blue)};
}

Rgb4 pixels4(const ArtworkScene& scene, const Group& group)
{
    // The four masks match the four cases of plainSurface's switch; each surface present is
    // computed once for all lanes.
    const Mask hazard = lanesOn(group, BaseSurface::hazardPlate);
    const Mask eyes = lanesOn(group, BaseSurface::eyesRecess);
    const Mask iron = lanesOn(group, BaseSurface::ironPlate);
    const Mask gap = lanesOn(group, BaseSurface::gap);

    // Each surface present in the group is computed for all four lanes and kept where it
    // belongs; a group on a border pays for two surfaces instead of falling back to one pixel
    // at a time.
    Rgb4 colour = splatRgb({});
    if (any(hazard))
        colour = select(hazard, hazardPlate4(group), colour);
    if (any(eyes))
        colour = select(eyes, eyesRecess4(scene, group), colour);
    if (any(iron))
        colour = select(iron, ironPlate4(group), colour);
    if (any(gap))
        colour = select(gap, gap4(group), colour);

    const auto w = static_cast<float>(scene.width);
    const auto h = static_cast<float>(scene.height);
    // Weathering runs unless all four lanes are eyes, and select keeps the unweathered colour in
    // eyes lanes, as the plain rule does.
    if (!all(eyes))
        colour = select(eyes, colour, weathering4(colour, group, h));
    return vignette4(colour, group, w, h);
}

// The same conversion as juce::Colour::fromFloatRGBA.
juce::uint8 toByte(float v)
{
    // Values at or below 0 give 0 and at or above 1 give 255; between, v × 255 is rounded, so 0.2
    // gives 51.
    return v <= 0.0f ? 0
                     : (v >= 1.0f ? 255 : static_cast<juce::uint8>(juce::roundToInt(v * 255.0f)));
}

void renderRows(const ArtworkScene& scene, const juce::Image::BitmapData& pixels, int firstRow,
                int endRow)
{
    RowPanels rowPanels;
    // Reserved once, so collect reuses the storage on every row.
    rowPanels.panels.reserve(scene.panels.size());
    for (int y = firstRow; y < endRow; ++y)
    {
        rowPanels.collect(scene, y);
        // Groups of four start at x 0. When the width isn't a multiple of four, the last group
        // runs past the edge: width 1001 ends with x0 = 1000, whose lanes 1 to 3 keep default
        // places, are computed and are never written.
        for (int x0 = 0; x0 < scene.width; x0 += 4)
        {
            Group group;
            group.x0 = x0;
            group.y = y;
            float xs[4];
            for (int i = 0; i < 4; ++i)
            {
                xs[i] = static_cast<float>(x0 + i);
                if (x0 + i < scene.width)
                    group.places[i] = placeAmong(scene, rowPanels.panels, x0 + i, y);
            }
            group.x = load(xs);
            group.ix = floorToInt(group.x);

            const Rgb4 colour = pixels4(scene, group);
            float red[4], green[4], blue[4];
            store(red, colour.red);
            store(green, colour.green);
            store(blue, colour.blue);
            for (int i = 0; i < 4 && x0 + i < scene.width; ++i)
                reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(x0 + i, y))
                    ->setARGB(255, toByte(red[i]), toByte(green[i]), toByte(blue[i]));
        }
    }
}
} // namespace

BasePlace placeOfBasePixel(const ArtworkScene& scene, int x, int y)
{
    // Every panel in scene order, unfiltered; the result equals the row-filtered walk.
    std::vector<const BackgroundPanel*> panels;
    for (const auto& panel : scene.panels)
        panels.push_back(&panel);
    return placeAmong(scene, panels, x, y);
}

SurfaceRgb basePixelColour(const ArtworkScene& scene, int x, int y)
{
    // The plain per-pixel rule.
    return plainPixel(scene, placeOfBasePixel(scene, x, y), x, y);
}

juce::Colour basePixel(const ArtworkScene& scene, int x, int y)
{
    const SurfaceRgb c = basePixelColour(scene, x, y);
    // toByte copies this conversion.
    return juce::Colour::fromFloatRGBA(c.red, c.green, c.blue, 1.0f);
}

juce::Image renderBaseImagePlain(const ArtworkScene& scene)
{
    // A zero or negative size gives an empty image.
    if (scene.width <= 0 || scene.height <= 0)
        return {};
    // Left uncleared: the loops below write every pixel.
    juce::Image image(juce::Image::RGB, scene.width, scene.height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            pixels.setPixelColour(x, y, basePixel(scene, x, y));
    return image;
}

juce::Image renderBaseImage(const ArtworkScene& scene, int threads)
{
    if (scene.width <= 0 || scene.height <= 0)
        return {};
    juce::Image image(juce::Image::RGB, scene.width, scene.height, false);
    {
        // Opened once here: the workers only write through its pixel pointer, into rows of
        // their own.
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        // Each call writes only rows firstRow to endRow − 1.
        forEachRowBand(scene.height, threads,
                       [&](int firstRow, int endRow)
                       { renderRows(scene, pixels, firstRow, endRow); });
    }
    return image;
}
