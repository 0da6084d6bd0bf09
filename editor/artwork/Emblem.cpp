/*
 * Paints the round emblem with a fixed sequence of Graphics fills, every size derived from the
 * area so the emblem scales with it. An outer rim is drawn first: a drop shadow, a gradient body,
 * an oxide ring and eight rivets. Then the clip is narrowed to an inner disc. Inside it a gradient
 * sky, a glowing orb, a battlemented silhouette, its gate and lit windows are layered in that
 * order, each covering the one before. The inner scene is laid out in 0..1 fractions of the inner
 * disc's box through X and Y.
 */
#include "artwork/Emblem.h"

#include "look/MorthwickLookAndFeel.h"

#include <algorithm>
#include <cmath>

void drawEmblem(juce::Graphics& g, juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return;

    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float h = area.getHeight();
    const float cx = x + w / 2.0f;
    const float cy = y + h / 2.0f;
    // R is the radius of the largest circle in the area; the rim's gradient and the rivets use it,
    // while the ellipses themselves fill the full width and height.
    const float R = std::min(w, h) / 2.0f;

    g.setColour(EditorPalette::black.withAlpha(0.6f));
    // The shadow is the body's own ellipse moved 1.5 right and 2.5 down, so it shows only on those
    // sides.
    g.fillEllipse(x + 1.5f, y + 2.5f, w, h);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff6a5a4cu), cx - 0.6f * R, cy - 0.8f * R,
                                           juce::Colour(0xff1a1410u), cx + R, cy + R, true));
    g.fillEllipse(x, y, w, h);

    g.setColour(EditorPalette::oxide.withAlpha(0.55f));
    // Inset by 1 so the 1.6-wide stroke stays inside the body; the max keeps the size non-negative
    // for areas under 2 wide.
    g.drawEllipse(x + 1.0f, y + 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f), 1.6f);

    for (int i = 0; i < 8; ++i)
    {
        // Eight rivets at 45-degree steps, turned by 0.39 radians, on a circle of 0.88 R; each is
        // a 3.6-wide dot with a thin dark outline.
        const float angle =
            static_cast<float>(i) * 0.125f * juce::MathConstants<float>::twoPi + 0.39f;
        const float rx = cx + std::cos(angle) * 0.88f * R;
        const float ry = cy + std::sin(angle) * 0.88f * R;
        g.setColour(juce::Colour(0xff8a7a68u));
        g.fillEllipse(rx - 1.8f, ry - 1.8f, 3.6f, 3.6f);
        g.setColour(EditorPalette::black.withAlpha(static_cast<juce::uint8>(128)));
        g.drawEllipse(rx - 1.8f, ry - 1.8f, 3.6f, 3.6f, 0.6f);
    }

    // The inner disc is inset by 0.2 R on every side, and ri is half its width. X and Y turn
    // fractions of its box into area coordinates, e.g. X(0.5) is cx.
    const float ix = x + 0.2f * R;
    const float iy = y + 0.2f * R;
    const float iw = std::max(w - 0.4f * R, 0.0f);
    const float ih = std::max(h - 0.4f * R, 0.0f);
    const float ri = iw / 2.0f;
    auto X = [&](float u) { return ix + u * iw; };
    auto Y = [&](float v) { return iy + v * ih; };

    // The saved state restores the clip when the function returns, so nothing drawn after the
    // emblem stays clipped to the disc.
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path disc;
    disc.addEllipse(ix, iy, iw, ih);
    g.reduceClipRegion(disc);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a0c08u), cx, iy,
                                           juce::Colour(0xff080505u), cx, iy + ih, false));
    g.fillEllipse(ix, iy, iw, ih);

    // The orb, 1.1 ri across, sits left of centre near the disc's top. Its glow is a drop shadow
    // of its own path, drawn before the orb covers the middle of it.
    const float d = 1.1f * ri;
    const float gx = cx - 0.55f * ri;
    const float gy = iy + 0.12f * ri;
    juce::Path orb;
    orb.addEllipse(gx, gy, d, d);
    juce::DropShadow(EditorPalette::flame.withAlpha(static_cast<juce::uint8>(140)),
                     static_cast<int>(0.45f * ri), {0, 0})
        .drawForPath(g, orb);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffff7a4au), gx + 0.35f * d, gy + 0.3f * d,
                                           juce::Colour(0xff8a1408u), gx + d, gy + d, true));
    g.fillEllipse(gx, gy, d, d);
    g.setColour(juce::Colour(0x40400000u));
    g.fillEllipse(gx + 0.55f * d, gy + 0.25f * d, 0.16f * d, 0.16f * d);
    g.fillEllipse(gx + 0.25f * d, gy + 0.55f * d, 0.12f * d, 0.12f * d);

    juce::Path silhouette;
    auto addBattlementBar = [&](float x0, float x1, float top, int merlons)
    {
        // The bar runs past the disc's lower edge; the clip ends it.
        silhouette.addRectangle(X(x0), Y(top), X(x1) - X(x0), Y(1.05f) - Y(top));
        // Merlons and gaps share one width t: for 3 merlons over 0.22, t = 0.044 and merlons start
        // at x0, x0 + 0.088 and x0 + 0.176, the last ending at x1. Each is 0.06 ih tall plus half
        // a pixel, so it overlaps the bar instead of leaving a seam.
        const float t = (x1 - x0) / static_cast<float>(2 * merlons - 1);
        for (int i = 0; i < merlons; ++i)
            silhouette.addRectangle(X(x0 + 2.0f * static_cast<float>(i) * t), Y(top - 0.06f),
                                    X(x0 + t) - X(x0), 0.06f * ih + 0.5f);
    };
    addBattlementBar(0.08f, 0.30f, 0.50f, 3);
    addBattlementBar(0.70f, 0.92f, 0.50f, 3);
    addBattlementBar(0.38f, 0.62f, 0.36f, 3);
    addBattlementBar(0.30f, 0.70f, 0.64f, 5);
    silhouette.addTriangle(X(0.08f), Y(0.44f), X(0.19f), Y(0.27f), X(0.30f), Y(0.44f));
    silhouette.addTriangle(X(0.70f), Y(0.44f), X(0.81f), Y(0.27f), X(0.92f), Y(0.44f));
    // Non-zero winding makes the overlapping rectangles add up, where the bars cross and where
    // merlons meet their bars, instead of cancelling into holes as even-odd filling would.
    silhouette.setUsingNonZeroWinding(true);
    g.setColour(juce::Colour(0xff070505u));
    g.fillPath(silhouette);

    juce::Path gate;
    // A rectangle under an ellipse whose lower half overlaps it gives the gate an arched top; the
    // rectangle runs past the disc and the clip ends it.
    gate.addRectangle(X(0.44f), Y(0.84f), 0.12f * iw, 0.2f * ih);
    gate.addEllipse(X(0.44f), Y(0.79f), 0.12f * iw, 0.1f * ih);
    g.setColour(juce::Colour(0xff2a0c06u));
    g.fillPath(gate);

    g.setColour(EditorPalette::flame.withAlpha(static_cast<juce::uint8>(230)));
    // Each window is centred on its x fraction and hangs down from its y fraction.
    const juce::Point<float> windows[] = {{0.19f, 0.62f}, {0.81f, 0.62f}, {0.5f, 0.5f}};
    for (const auto& window : windows)
        g.fillRect(juce::Rectangle<float>(X(window.x) - 0.018f * iw, Y(window.y), 0.036f * iw,
                                          0.07f * ih));
}
