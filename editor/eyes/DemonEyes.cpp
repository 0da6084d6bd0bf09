/*
 * Animates and paints a pair of eyes. update advances the shared state (glow, blink, gaze, jitter,
 * heat) by one time step from the output level and requests a repaint. paint derives the eyes'
 * placement from the component size, draws both eyes through drawEye (the right one as a mirror
 * image of the left), then draws the creases between them. drawEye builds the lid outline in the
 * eye's local frame and lays the glow under it, either tinted from masks kept in the glow cache or
 * blurred anew. It then paints iris, fibres, pupil and lid shadow clipped to the outline, and
 * finally the brow. brightness, set by update, also serves as the lid opening, so both a blink and
 * a quiet level narrow the eye.
 */
#include "eyes/DemonEyes.h"

#include "look/MorthwickLookAndFeel.h"

#include <array>
#include <cmath>

namespace
{
// One-pole smoothing factor for a rate per second over a step of dt seconds.
float smoothing(float ratePerSecond, float dt)
{
    // Capped at 1 so a long step lands on the target instead of overshooting it; at 60 steps per
    // second a rate of 14 moves 14/60 ≈ 0.23 of the remaining distance.
    return juce::jmin(ratePerSecond * dt, 1.0f);
}

// A blink lasts 0.2 s; after one blink in five, the next follows 0.25 s after it ends.
constexpr float blinkSeconds = 0.2f;
constexpr float doubleBlinkChance = 0.2f;

// The eye outline, built in the eye's local frame and mapped to the screen, for an opening of
// `open` pixels.
juce::Path eyeOutline(float W, float S, float open, const juce::AffineTransform& toScreen)
{
    juce::Path eye;
    // The upper lid runs from the outer corner (-0.52 W, -0.42 S) to the inner corner (0.5 W, 0.3
    // S), and the lower lid runs back. Only their control points depend on open: they are pulled
    // up by up to 0.55 open and down by up to 0.42 open.
    eye.startNewSubPath(-0.52f * W, -0.42f * S);
    eye.cubicTo(-0.25f * W, -0.2f * S - 0.55f * open, 0.15f * W, -0.25f * open, 0.5f * W, 0.3f * S);
    eye.cubicTo(0.15f * W, 0.22f * S + 0.4f * open, -0.3f * W, 0.42f * open, -0.52f * W,
                -0.42f * S);
    eye.closeSubPath();
    eye.applyTransform(toScreen);
    return eye;
}

// The left eye is turned clockwise by this many radians, the right one is its mirror image.
constexpr float eyeTilt = 0.1f;

// Where the eyes sit in a component of this size: their width and size, the middle between them
// and each one's distance from it.
struct EyesPlacement
{
    float eyeW = 0.0f;
    float size = 0.0f;
    float cx = 0.0f;
    float cy = 0.0f;
    float dx = 0.0f;
};

// Example for a 400 x 200 component: eyeW 124, size min(62, 72) = 62, middle (200, 121.7), eyes at
// x 106 and 294. The height limit decides once the height is under about 0.43 of the width.
EyesPlacement placeEyes(int componentWidth, int componentHeight)
{
    const auto width = static_cast<float>(componentWidth);
    const auto height = static_cast<float>(componentHeight);
    EyesPlacement p;
    p.eyeW = 0.31f * width;
    p.size = juce::jmin(0.5f * p.eyeW, 0.36f * height);
    p.cx = 0.5f * width;
    p.cy = 0.5f * height + 0.35f * p.size;
    p.dx = 0.235f * width;
    return p;
}

juce::Point<float> eyeCentre(const EyesPlacement& p, bool mirrored)
{
    return {mirrored ? p.cx + p.dx : p.cx - p.dx, p.cy};
}

// The eye's local frame (x toward the other eye, y down) mapped to the component.
juce::AffineTransform eyeToScreen(juce::Point<float> centre, float tilt, bool mirrored)
{
    // Mirroring scales x by -1 before rotating, and the tilt's sign flips with it, so the right
    // eye is the left one reflected; with the scale first, local x points toward the other eye on
    // both sides.
    const float side = mirrored ? -1.0f : 1.0f;
    return juce::AffineTransform::scale(side, 1.0f)
        .rotated(side * tilt)
        .translated(centre.x, centre.y);
}

std::array<int, eyeGlowCount> glowRadii(float W)
{
    // Outer, middle and inner glow, truncated to whole pixels: W = 124 gives 55, 27 and 9.
    return {static_cast<int>(0.45f * W), static_cast<int>(0.22f * W), static_cast<int>(0.08f * W)};
}

// The glow masks of an eye `W` wide and `S` high whose opening is `opening` of its full size.
EyeGlowMasks renderEyeGlows(float W, float S, const juce::AffineTransform& toScreen, float opening)
{
    // One white-coverage mask per radius, for the glow cache to blend and tint.
    const auto outline = eyeOutline(W, S, opening * S, toScreen);
    const auto radii = glowRadii(W);
    EyeGlowMasks rendered;
    for (std::size_t i = 0; i < rendered.size(); ++i)
        rendered[i] = renderGlowMask(outline, radii[i]);
    return rendered;
}
} // namespace

void DemonEyes::setFastPainting(bool shouldBeFast)
{
    fastPainting = shouldBeFast;
    // Kept glows are dropped on every switch, so fast painting starts again from masks rendered
    // anew.
    glowCache.clear();
}

void DemonEyes::update(float level, float dt)
{
    // A meter value that is not a number would stay in the glow for ever and blank the eyes.
    if (!std::isfinite(level) || level < 0.0f)
        level = 0.0f;

    // Jitter eases toward a fresh random value in -1..1 every step; drawEye uses it to flicker the
    // glow.
    jitter += (2.0f * rng.nextFloat() - 1.0f - jitter) * smoothing(12.0f, dt);

    // The quietest level still gives 0.25; level 0.25 gives 0.5 x 1.4 + 0.25 = 0.95, and above
    // about 0.29 the target is full. The glow rises at rate 14 but falls at 2.5, so peaks flare
    // quickly and fade slowly.
    const float glowTarget = juce::jlimit(0.0f, 1.0f, std::sqrt(level) * 1.4f + 0.25f);
    const float glowRate = glowTarget > glow ? 14.0f : 2.5f;
    glow += (glowTarget - glow) * smoothing(glowRate, dt);

    // hot eases toward 1 while the level is above 0.25 and toward 0 otherwise; drawEye narrows the
    // pupil with it.
    hot += ((level > 0.25f ? 1.0f : 0.0f) - hot) * smoothing(3.0f, dt);

    gazeTimer -= dt;
    if (gazeTimer <= 0.0f)
    {
        // A new gaze target every 0.8 to 3.8 s, wider sideways (±0.9) than up and down (±0.35);
        // the gaze eases toward it at rate 9.
        gazeTimer = 0.8f + 3.0f * rng.nextFloat();
        targetGazeX = (2.0f * rng.nextFloat() - 1.0f) * 0.9f;
        targetGazeY = (2.0f * rng.nextFloat() - 1.0f) * 0.35f;
    }

    const float gazeFactor = smoothing(9.0f, dt);
    gazeX += (targetGazeX - gazeX) * gazeFactor;
    gazeY += (targetGazeY - gazeY) * gazeFactor;

    // A negative phase means no blink is running, and the timer only counts down between blinks.
    // When the timer runs out, the blink starts in this same step and the next wait is drawn at
    // once.
    if (blinkPhase < 0.0f)
    {
        blinkTimer -= dt;
        if (blinkTimer <= 0.0f)
        {
            blinkPhase = 0.0f;
            if (rng.nextFloat() < doubleBlinkChance)
                blinkTimer = 0.25f;
            else
                blinkTimer = 2.5f + 5.0f * rng.nextFloat();
        }
    }

    float openness = 1.0f;
    if (blinkPhase >= 0.0f)
    {
        // The phase runs from 0 to 1 over blinkSeconds. Openness 1 - sin(pi phase) is fully shut
        // at phase 0.5, 0.1 s in, and open again at the end, when the phase returns to -1.
        blinkPhase += dt / blinkSeconds;
        if (blinkPhase < 1.0f)
            openness = 1.0f - std::sin(juce::MathConstants<float>::pi * blinkPhase);
        else
            blinkPhase = -1.0f;
    }

    // Example: glow 0.25 with the eye fully open gives 0.095 + 0.62 = 0.715; this brightness is
    // also the lid opening in drawEye.
    brightness = juce::jlimit(0.0f, 1.0f, (glow * 0.38f + 0.62f) * openness);

    repaint();
}

void DemonEyes::paint(juce::Graphics& g)
{
    // The kept glows were rendered for the old placement, so a size change drops them.
    if (getLocalBounds() != glowBounds)
    {
        glowCache.clear();
        glowBounds = getLocalBounds();
    }

    const auto placement = placeEyes(getWidth(), getHeight());
    const float eyeW = placement.eyeW;
    const float size = placement.size;
    const float cx = placement.cx;
    const float cy = placement.cy;

    drawEye(g, eyeCentre(placement, false), eyeW, size, eyeTilt, false);
    drawEye(g, eyeCentre(placement, true), eyeW, size, eyeTilt, true);

    const juce::PathStrokeType creaseStroke(2.0f, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt);
    const juce::PathStrokeType creaseGlowStroke(0.7f, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt);
    // A dark crease on each side of the middle, then a thin blood line along it, shifted one pixel
    // outward and fading with the glow.
    for (const float s : {-1.0f, 1.0f})
    {
        const float t = s * eyeW;
        juce::Path crease;
        crease.startNewSubPath(cx + 0.05f * t, cy - 1.25f * size);
        crease.quadraticTo(cx + 0.13f * t, cy - 0.55f * size, cx + 0.07f * t, cy + 0.05f * size);

        g.setColour(EditorPalette::black.withAlpha(0.85f));
        g.strokePath(crease, creaseStroke);
        g.setColour(EditorPalette::blood.withAlpha(0.25f * glow));
        g.strokePath(crease, creaseGlowStroke, juce::AffineTransform::translation(s, 0.0f));
    }
}

void DemonEyes::drawEye(juce::Graphics& g, juce::Point<float> centre, float width, float size,
                        float tilt, bool mirrored)
{
    const float cx = centre.x;
    const float cy = centre.y;
    const float W = width;
    const float S = size;
    const float side = mirrored ? -1.0f : 1.0f;
    const auto toScreen = eyeToScreen(centre, tilt, mirrored);

    // Never below 0.04, so even mid-blink a slit of 0.04 S stays open.
    const float opening = juce::jmax(brightness, 0.04f);
    const float open = opening * S;
    // Jitter in -1..1 scales the glow by 0.7 to 1.
    const float glowA = juce::jlimit(0.0f, 1.0f, (0.85f + 0.15f * jitter) * glow);

    const juce::Path eye = eyeOutline(W, S, open, toScreen);

    const auto radii = glowRadii(W);
    const EyeGlowColours glowColours{EditorPalette::blood.withAlpha(0.9f * glowA),
                                     EditorPalette::blood.withAlpha(0.8f * glowA),
                                     EditorPalette::fire.withAlpha(0.8f * glowA)};

    if (fastPainting)
    {
        // Each eye has its own cache slot (0 left, 1 right). The renderer is called only for
        // opening levels not yet kept, with that level's opening rather than this frame's.
        const auto masks = glowCache.glowAt(
            mirrored ? 1 : 0, opening,
            [&](float levelOpening) { return renderEyeGlows(W, S, toScreen, levelOpening); });
        drawGlowLayer(g, tintGlows(masks, glowColours));
    }
    else
    {
        // Reference path: three blurs of the outline per eye on every repaint.
        for (std::size_t i = 0; i < radii.size(); ++i)
            juce::DropShadow(glowColours[i], radii[i], {0, 0}).drawForPath(g, eye);
    }

    {
        // Iris, fibres, pupil and lid shadow are clipped to the outline; the scope ends before the
        // outline and brow are stroked, so those can reach past it.
        juce::Graphics::ScopedSaveState clipped(g);
        g.reduceClipRegion(eye);

        // The iris centre follows the gaze: up to ±0.144 W sideways, and 0.08 S ± 0.07 S downward.
        const float ix = cx + 0.16f * W * gazeX;
        const float iy = cy + S * (0.2f * gazeY + 0.08f);

        juce::ColourGradient iris(
            juce::Colour(0xfffffbe8u).withMultipliedBrightness(0.55f + 0.45f * glowA), ix, iy,
            juce::Colour(0xff120000u), ix + 0.55f * W, iy, true);
        iris.addColour(0.1,
                       juce::Colour(0xffffe27au).withMultipliedBrightness(0.5f + 0.5f * glowA));
        iris.addColour(0.32,
                       juce::Colour(0xffff7410u).withMultipliedBrightness(0.45f + 0.55f * glowA));
        iris.addColour(0.62, juce::Colour(0xffc40812u));
        iris.addColour(0.85, juce::Colour(0xff4a0004u));
        g.setGradientFill(iris);
        g.fillPath(eye);

        // The fibres come from their own fixed seed, so they hold still from frame to frame.
        juce::Random fibres(mirrored ? 5 : 9);
        g.setColour(juce::Colour(0x5a0000u).withAlpha(0.5f));
        for (int i = 0; i < 12; ++i)
        {
            const float phi = fibres.nextFloat() * juce::MathConstants<float>::twoPi;
            const float r1 = (0.18f + 0.1f * fibres.nextFloat()) * 0.5f * W;
            const float r2 = (0.6f + 0.5f * fibres.nextFloat()) * 0.5f * W;
            g.drawLine(ix + std::cos(phi) * r1, iy + 0.6f * std::sin(phi) * r1,
                       ix + std::cos(phi) * r2, iy + 0.6f * std::sin(phi) * r2, 0.9f);
        }

        // A hot eye has a narrower pupil: 0.045 W at hot 1, 0.07 W at hot 0. The gradient stays
        // black to 0.38 of pr, rings red around 0.5 and fades out at pr.
        const float pw = (0.045f + 0.025f * (1.0f - hot)) * W;
        const float pr = 2.4f * pw;
        juce::ColourGradient pupil(juce::Colour(0xff000000u), ix, iy, juce::Colour(0x00ff2000u),
                                   ix + pr, iy, true);
        pupil.addColour(0.38, juce::Colour(0xff000000u));
        pupil.addColour(0.5, juce::Colour(0xffb00000u));
        pupil.addColour(0.7, juce::Colour(0x80ff3000u));
        g.setGradientFill(pupil);
        g.fillEllipse(ix - pr, iy - pr, 2.0f * pr, 2.0f * pr);

        // Shadow under the upper lid: a vertical gradient from 0.9 open above the centre down to
        // 0.05 open above it, laid over the iris.
        g.setGradientFill(juce::ColourGradient(EditorPalette::black.withAlpha(0.85f), cx,
                                               cy - 0.9f * open, EditorPalette::transparent, cx,
                                               cy - 0.05f * open, false));
        g.fillPath(eye);
    }

    g.setColour(EditorPalette::black);
    // Stroked after the clip is restored, so the full 2.5 width shows around the lid.
    g.strokePath(
        eye, juce::PathStrokeType(2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path brow;
    // The brow's lower edge is the same curve as browEdge below; the closed shape is filled dark,
    // then its lower edge is lit separately.
    brow.startNewSubPath(-0.7f * W, -0.55f * S);
    brow.cubicTo(-0.3f * W, -0.8f * S, 0.15f * W, -0.55f * S, 0.6f * W, 0.22f * S);
    brow.cubicTo(0.45f * W, -0.5f * S, -0.1f * W, -1.25f * S, -0.62f * W, -1.05f * S);
    brow.quadraticTo(-0.78f * W, -0.85f * S, -0.7f * W, -0.55f * S);
    brow.closeSubPath();
    brow.applyTransform(toScreen);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a1210u), cx - 0.2f * W * side,
                                           cy - 1.1f * S, juce::Colour(0xff030101u),
                                           cx + 0.2f * W * side, cy, false));
    g.fillPath(brow);
    g.setColour(EditorPalette::black);
    g.strokePath(brow, juce::PathStrokeType(1.0f));

    juce::Path browEdge;
    browEdge.startNewSubPath(-0.7f * W, -0.55f * S);
    browEdge.cubicTo(-0.3f * W, -0.8f * S, 0.15f * W, -0.55f * S, 0.6f * W, 0.22f * S);
    browEdge.applyTransform(toScreen);
    // Alpha 0.3 with no glow, up to 0.85 at full glow.
    g.setColour(EditorPalette::blaze.withAlpha(juce::jlimit(0.0f, 1.0f, 0.3f + 0.55f * glowA)));
    g.strokePath(browEdge, juce::PathStrokeType(1.6f));
}
