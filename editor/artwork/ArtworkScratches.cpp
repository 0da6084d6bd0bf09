/*
 * Builds the backdrop's scratch marks from a seeded generator and draws them at twice the window's
 * scale. They can be drawn through a Graphics over the whole image, or band by band straight into
 * RGB rows by replaying the framework's edge-table fill, so both routes give the same pixels.
 * scratchesOf must run first, and it advances the caller's generator for whoever uses it next.
 */
#include "artwork/ArtworkScratches.h"

#include "look/MorthwickLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
const auto toBackdrop = juce::AffineTransform::scale(2.0f);

// What the framework's software renderer does with a solid colour for each run of an edge table
// over RGB pixels (its SolidColour filler, blending rather than replacing).
struct SolidRgbFill
{
    PixelRows& rows;
    juce::PixelARGB colour;
    juce::PixelRGB* line = nullptr;

    void setEdgeTableYPos(int y) { line = reinterpret_cast<juce::PixelRGB*>(rows.row(y)); }
    void handleEdgeTablePixel(int x, int alphaLevel) const
    {
        line[x].blend(colour, static_cast<juce::uint32>(alphaLevel));
    }
    void handleEdgeTablePixelFull(int x) const { line[x].blend(colour); }
    void handleEdgeTableLine(int x, int width, int alphaLevel) const
    {
        auto c = colour;
        c.multiplyAlpha(alphaLevel);
        fillLine(x, width, c);
    }
    void handleEdgeTableLineFull(int x, int width) const { fillLine(x, width, colour); }

    void fillLine(int x, int width, juce::PixelARGB c) const
    {
        for (auto* pixel = line + x; width > 0; --width, ++pixel)
        {
            // Full alpha overwrites the pixel; anything less is blended over it.
            if (c.getAlpha() >= 0xff)
                pixel->set(c);
            else
                pixel->blend(c);
        }
    }
};
} // namespace

std::vector<Scratch> scratchesOf(const ArtworkScene& scene, juce::Random& random)
{
    std::vector<Scratch> scratches;
    const auto eyes = scene.eyesPanel.toFloat();
    const auto w = static_cast<float>(scene.width);
    const auto h = static_cast<float>(scene.height);
    // Each pass draws x and y before the eyes test, so a pass that lands in the eyes panel still
    // consumes two values. The number of scratches varies, but the sequence of draws depends only
    // on the generator and the scene.
    for (int pass = 0; pass < 420; ++pass)
    {
        const float x = w * random.nextFloat();
        const float y = h * random.nextFloat();
        if (eyes.contains(x, y))
            continue;
        const float length = random.nextFloat() * 70.0f + 6.0f;
        // An angle in [0, pi) has a non-negative sine, so every scratch runs level or downward
        // from its start; lengths run from 6 to 76 window units.
        const float angle = random.nextFloat() * pi;
        const juce::Colour base =
            random.nextBool() ? juce::Colour(0xffd0c0a8u) : EditorPalette::black;
        const float alpha = random.nextFloat() * 0.1f + 0.04f;
        const float thickness = random.nextFloat() * 0.6f + 0.5f;
        scratches.push_back({{x, y, x + std::cos(angle) * length, y + std::sin(angle) * length},
                             base.withAlpha(alpha),
                             thickness});
    }
    return scratches;
}

void drawScratches(juce::Graphics& g, const std::vector<Scratch>& scratches)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(toBackdrop);
    for (const auto& scratch : scratches)
    {
        g.setColour(scratch.colour);
        g.drawLine(scratch.line, scratch.thickness);
    }
}

void drawScratchesInRows(const std::vector<Scratch>& scratches, PixelRows& rows, int firstRow,
                         int endRow)
{
    // An edge table's rows do not depend on the rows it is bounded to, so a band's rows are
    // those of one table over the whole image.
    const juce::Rectangle<int> band(0, firstRow, rows.width(), endRow - firstRow);
    for (const auto& scratch : scratches)
    {
        juce::Path path;
        path.addLineSegment(scratch.line, scratch.thickness);
        // A scratch whose bounds, in image pixels, miss the band is skipped before any table is
        // built.
        if (!path.getBoundsTransformed(toBackdrop).getSmallestIntegerContainer().intersects(band))
            continue;
        // Bounded to the band, the table visits only the band's rows, so bands filled on different
        // threads write disjoint rows.
        const juce::EdgeTable table(band, path, toBackdrop);
        SolidRgbFill fill{rows, scratch.colour.getPixelARGB()};
        table.iterate(fill);
    }
}
