/*
 * Renders and reuses the eyes' glow. renderGlowMask blurs an outline into a cropped single-channel
 * coverage mask placed by its origin, and blendGlowMasks interpolates two such masks pixel by
 * pixel. tintGlows turns an eye's three masks into one ARGB layer by laying each mask's colour
 * over the ones before it, and drawGlowLayer paints that layer. EyeGlowCache sits between painter
 * and renderer: it keeps masks for fixed opening levels in least-recently-used order and blends
 * the two levels around the asked opening. It also remembers each eye's last result, so an
 * unchanged opening costs nothing.
 */
#include "eyes/EyeGlow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

GlowMask renderGlowMask(const juce::Path& outline, int radius)
{
    // The area drawForPath blurs when nothing clips it.
    const auto area = outline.getBounds().getSmallestIntegerContainer().expanded(radius + 1);

    // White drawn over a cleared alpha image leaves exactly the blurred coverage.
    GlowMask mask{juce::Image(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true),
                  area.getPosition()};
    {
        juce::Graphics g(mask.alpha);
        // The origin shift puts the area's top-left on the image's first pixel, so the outline is
        // drawn in its own coordinates.
        g.setOrigin(-area.getPosition());
        juce::DropShadow(juce::Colours::white, radius, {0, 0}).drawForPath(g, outline);
    }

    // The blur fades out well inside the area; what is left around it is only drawing work.
    juce::Rectangle<int> lit;
    {
        const juce::Image::BitmapData data(mask.alpha, juce::Image::BitmapData::readOnly);
        // Bounding box of non-zero coverage, starting empty: left past the right edge, right at
        // -1.
        int left = data.width, right = -1, top = data.height, bottom = -1;
        for (int y = 0; y < data.height; ++y)
        {
            const auto* line = data.getLinePointer(y);
            for (int x = 0; x < data.width; ++x)
                if (line[x] != 0)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        // No lit pixel: a single clear pixel at the area's position is returned, so the mask is
        // never an empty image.
        if (right < 0)
            return {juce::Image(juce::Image::SingleChannel, 1, 1, true), area.getPosition()};
        lit = juce::Rectangle<int>::leftTopRightBottom(left, top, right + 1, bottom + 1);
    }
    // The crop is copied so the result holds just those pixels, and the origin moves by the crop's
    // offset so the mask still lands where the blur put it.
    return {mask.alpha.getClippedImage(lit).createCopy(), area.getPosition() + lit.getPosition()};
}

GlowMask blendGlowMasks(const GlowMask& a, const GlowMask& b, float t)
{
    // Masks share one coordinate space through their origins; the blend covers the union of both.
    const auto areaA = a.alpha.getBounds() + a.origin;
    const auto areaB = b.alpha.getBounds() + b.origin;
    const auto area = areaA.getUnion(areaB);

    GlowMask mask{juce::Image(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true),
                  area.getPosition()};

    // t becomes a weight in 256ths: t = 0.25 gives 64 for b and 192 for a. Then a = 200 and b =
    // 100 give (38400 + 6400 + 128) >> 8 = 175, rounded to the nearest level.
    const auto weightB =
        static_cast<std::uint32_t>(juce::jlimit(0, 256, juce::roundToInt(t * 256)));
    const auto weightA = 256u - weightB;

    const juce::Image::BitmapData out(mask.alpha, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData inA(a.alpha, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData inB(b.alpha, juce::Image::BitmapData::readOnly);

    // A value outside a mask's area is 0, as the blur leaves it.
    const auto valueAt = [](const juce::Image::BitmapData& data, juce::Rectangle<int> bounds, int x,
                            int y) -> std::uint32_t
    {
        if (!bounds.contains(x, y))
            return 0;
        return data.getLinePointer(y - bounds.getY())[x - bounds.getX()];
    };

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* line = out.getLinePointer(y - area.getY());
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto blended =
                valueAt(inA, areaA, x, y) * weightA + valueAt(inB, areaB, x, y) * weightB;
            line[x - area.getX()] = static_cast<juce::uint8>((blended + 128u) >> 8);
        }
    }
    return mask;
}

GlowLayer tintGlows(const EyeGlowMasks& masks, const EyeGlowColours& colours)
{
    // The layer covers all three masks' areas in the shared coordinate space.
    auto area = masks[0].alpha.getBounds() + masks[0].origin;
    for (const auto& mask : masks)
        area = area.getUnion(mask.alpha.getBounds() + mask.origin);

    // Every pixel is written below, so the image need not be cleared.
    GlowLayer layer{juce::Image(juce::Image::ARGB, area.getWidth(), area.getHeight(), false),
                    area.getPosition()};
    const juce::Image::BitmapData out(layer.image, juce::Image::BitmapData::writeOnly);

    struct Tint
    {
        std::optional<juce::Image::BitmapData> coverage;
        juce::Point<int> offset;
        std::array<std::uint16_t, 4> premultiplied; // a, r, g, b
    };
    // Per mask: its coverage rows (opened in place through the optional), its offset inside the
    // layer and its premultiplied colour.
    std::array<Tint, eyeGlowCount> tints;
    for (std::size_t i = 0; i < masks.size(); ++i)
    {
        const auto colour = colours[i].getPixelARGB();
        tints[i].coverage.emplace(masks[i].alpha, juce::Image::BitmapData::readOnly);
        tints[i].offset = masks[i].origin - area.getPosition();
        tints[i].premultiplied = {colour.getAlpha(), colour.getRed(), colour.getGreen(),
                                  colour.getBlue()};
    }

    // One row at a time, a plane per channel: 16-bit lanes hold every product below (at most
    // 256 x 255), so the blending loops vectorise.
    const auto width = static_cast<std::size_t>(area.getWidth());
    std::vector<std::uint16_t> planes(4 * width);
    std::uint16_t* const channel[4] = {planes.data(), planes.data() + width,
                                       planes.data() + 2 * width, planes.data() + 3 * width};

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // Each row starts fully transparent, which pixels outside every mask keep.
        std::fill(planes.begin(), planes.end(), std::uint16_t{0});
        for (const auto& tint : tints)
        {
            const int row = y - tint.offset.y;
            // Rows the mask does not reach, and colours with zero alpha, add nothing.
            if (row < 0 || row >= tint.coverage->height || tint.premultiplied[0] == 0)
                continue;
            const auto* levels = tint.coverage->getLinePointer(row);
            const int n = tint.coverage->width;
            const auto start = static_cast<std::size_t>(tint.offset.x);

            // A solid fill through a coverage level: the colour scaled by the level (full
            // coverage keeps it whole), laid over what is there. Every product is truncated to
            // 16 bits, which it fits, so that the loop runs on 16-bit lanes.
            std::uint16_t* const a = channel[0] + start;
            std::uint16_t* const r = channel[1] + start;
            std::uint16_t* const g = channel[2] + start;
            std::uint16_t* const b = channel[3] + start;
            const std::uint16_t ca = tint.premultiplied[0];
            const std::uint16_t cr = tint.premultiplied[1];
            const std::uint16_t cg = tint.premultiplied[2];
            const std::uint16_t cb = tint.premultiplied[3];
            for (int x = 0; x < n; ++x)
            {
                // 255 counts as 256 so full coverage gives the colour exactly: 256 x ca >> 8 = ca.
                // Level 128 with ca 230 gives 29440 >> 8 = 115.
                const auto level = static_cast<std::uint16_t>(levels[x] + (levels[x] == 0xff));
                const auto sa =
                    static_cast<std::uint16_t>(static_cast<std::uint16_t>(level * ca) >> 8);
                const auto sr =
                    static_cast<std::uint16_t>(static_cast<std::uint16_t>(level * cr) >> 8);
                const auto sg =
                    static_cast<std::uint16_t>(static_cast<std::uint16_t>(level * cg) >> 8);
                const auto sb =
                    static_cast<std::uint16_t>(static_cast<std::uint16_t>(level * cb) >> 8);
                // Source-over: what is there keeps (256 - sa)/256 of itself. Since sa ≤ 255 and a
                // stays ≤ 255 (sa + a(256 - sa)/256 ≤ 255), a[x] x keep is at most 65280 and fits
                // 16 bits. Masks are laid in order, so the last one ends on top.
                const auto keep = static_cast<std::uint16_t>(256 - sa);
                a[x] =
                    static_cast<std::uint16_t>(sa + (static_cast<std::uint16_t>(a[x] * keep) >> 8));
                r[x] =
                    static_cast<std::uint16_t>(sr + (static_cast<std::uint16_t>(r[x] * keep) >> 8));
                g[x] =
                    static_cast<std::uint16_t>(sg + (static_cast<std::uint16_t>(g[x] * keep) >> 8));
                b[x] =
                    static_cast<std::uint16_t>(sb + (static_cast<std::uint16_t>(b[x] * keep) >> 8));
            }
        }

        // Each colour sum stays at or below its alpha, at most 255, so the byte casts keep them
        // whole.
        auto* pixels = reinterpret_cast<juce::PixelARGB*>(out.getLinePointer(y));
        for (std::size_t x = 0; x < width; ++x)
            pixels[x] = juce::PixelARGB(
                static_cast<juce::uint8>(channel[0][x]), static_cast<juce::uint8>(channel[1][x]),
                static_cast<juce::uint8>(channel[2][x]), static_cast<juce::uint8>(channel[3][x]));
    }
    return layer;
}

void drawGlowLayer(juce::Graphics& g, const GlowLayer& layer)
{
    // drawImageAt applies the context's opacity, which an earlier translucent colour can leave
    // below 1; resetting it draws the layer with its own alpha.
    g.setOpacity(1.0f);
    g.drawImageAt(layer.image, layer.origin.x, layer.origin.y);
}

namespace
{
// The level at or below an opening and the fraction of the way to the next one.
std::pair<int, float> levelPosition(float opening)
{
    // Example with 8 levels: opening 0.3 gives position 2.4, lower level 2 and t 0.4. Opening 1
    // gives level 8 with t 0, so no level past the last is asked for.
    const float position =
        juce::jlimit(0.0f, 1.0f, opening) * static_cast<float>(EyeGlowCache::openingLevels);
    const int lower =
        juce::jmin(static_cast<int>(std::floor(position)), EyeGlowCache::openingLevels);
    return {lower, position - static_cast<float>(lower)};
}
} // namespace

float EyeGlowCache::openingOfLevel(int level)
{
    return static_cast<float>(level) / static_cast<float>(openingLevels);
}

EyeGlowMasks EyeGlowCache::glowAt(int eye, float opening, const Renderer& render)
{
    // One remembered result per eye, chosen by the low bit of the index.
    auto& kept = last[static_cast<std::size_t>(eye & 1)];
    // An exact match of the last opening, as when an eye is steady between blinks, returns the
    // kept masks without looking up any level.
    if (opening == kept.opening)
        return kept.masks;

    const auto [lower, t] = levelPosition(opening);

    EyeGlowMasks masks = atLevel(eye, lower, render);
    // An opening between levels blends the two neighbouring levels' masks; an opening exactly on a
    // level uses that level as it is.
    if (t > 0.0f)
    {
        const auto upper = atLevel(eye, lower + 1, render);
        for (std::size_t i = 0; i < masks.size(); ++i)
            masks[i] = blendGlowMasks(masks[i], upper[i], t);
    }

    kept = {opening, masks};
    return masks;
}

EyeGlowMasks EyeGlowCache::atLevel(int eye, int level, const Renderer& render)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [&](const Entry& entry) { return entry.eye == eye && entry.level == level; });
    if (found != entries.end())
    {
        // A found entry is rotated to the back, so entries stay ordered from least to most
        // recently used.
        std::rotate(found, found + 1, entries.end());
        return entries.back().masks;
    }

    // When full, the least recently used entry, at the front, makes room; each eye and level pair
    // is rendered once until evicted.
    if (entries.size() >= capacity)
        entries.erase(entries.begin());
    entries.push_back({eye, level, render(openingOfLevel(level))});
    return entries.back().masks;
}

void EyeGlowCache::clear()
{
    entries.clear();
    // The remembered results go too, so none outlives the levels it was blended from.
    last = {};
}
