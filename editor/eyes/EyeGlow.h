#pragma once

// The blurred glows around the eye outlines, kept between repaints. Blurring is nearly all of what
// a repaint of the eyes costs, and an outline changes only with the eye's opening, so the glows
// are blurred once per eye and opening level and then only tinted on each repaint.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

// One blurred glow as an alpha image whose top-left pixel sits at `origin`.
struct GlowMask
{
    juce::Image alpha;
    juce::Point<int> origin;
};

// The glow of `outline` blurred by `radius` pixels: the coverage that juce::DropShadow::drawForPath
// gives the outline, over its whole area (not cut down to a clip region).
GlowMask renderGlowMask(const juce::Path& outline, int radius);

// (1 - t) a + t b, pixel by pixel, over the union of the two masks' areas.
GlowMask blendGlowMasks(const GlowMask& a, const GlowMask& b, float t);

constexpr int eyeGlowCount = 3;
using EyeGlowMasks = std::array<GlowMask, eyeGlowCount>;
using EyeGlowColours = std::array<juce::Colour, eyeGlowCount>;

// The glows in their colours (alphas included), laid over one another in order, as a premultiplied
// image whose top-left pixel sits at `origin`.
struct GlowLayer
{
    juce::Image image;
    juce::Point<int> origin;
};

// One image drawn instead of three alpha masks: filling through a mask turns it into an edge
// table and intersects that with the clip, which costs far more than the blending itself.
GlowLayer tintGlows(const EyeGlowMasks& masks, const EyeGlowColours& colours);

// Draws the layer at full opacity: within a few levels of drawing each glow's mask in its
// colour with juce::DropShadow.
void drawGlowLayer(juce::Graphics& g, const GlowLayer& layer);

// The glow masks of each eye by opening. Openings are rendered at the levels k / openingLevels;
// an opening between two levels blends the masks of both, which at these steps (a fraction of a
// pixel in the outline) cannot be told from the outline's own blur.
class EyeGlowCache
{
public:
    static constexpr int openingLevels = 128;
    // Enough for both eyes over the whole range a glow moves through with music (openings 0.715
    // to 1, about 38 levels each) plus a blink, so a playing editor settles to hits; about 2 MB.
    static constexpr std::size_t capacity = 96;

    // Renders the masks of one eye at an opening (the fraction of the eye's full opening).
    using Renderer = std::function<EyeGlowMasks(float opening)>;

    // The masks of eye 0 or 1 at `opening` (0 to 1).
    EyeGlowMasks glowAt(int eye, float opening, const Renderer& render);

    // The opening a level stands for.
    static float openingOfLevel(int level);

    // Forgets every mask; needed whenever the eyes' geometry changes.
    void clear();

    // Number of (eye, level) entries held; never more than `capacity`.
    std::size_t size() const { return entries.size(); }

private:
    struct Entry
    {
        int eye = 0;
        int level = 0;
        EyeGlowMasks masks;
    };

    struct LastGlow
    {
        float opening = -1.0f;
        EyeGlowMasks masks;
    };

    EyeGlowMasks atLevel(int eye, int level, const Renderer& render);

    // Least recently used first.
    std::vector<Entry> entries;
    // An eye at rest repaints at the same opening; its blend is kept too.
    std::array<LastGlow, 2> last;
};
