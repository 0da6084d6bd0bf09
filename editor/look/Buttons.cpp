/*
 * Paints two self-drawn toggle buttons in the editor's palette. Both lay down the same layers in
 * order: a dark shadow offset down and right, a vertically graded body, and a rim whose colour
 * follows the toggle and hover state. PowerButton then adds a lamp and its caption. StepButton
 * adds a short corner stroke and, for a step that is both current and engaged, a glowing brass
 * ring, reading its three public flags only while it paints.
 */
#include "look/Buttons.h"

#include "look/MorthwickLookAndFeel.h"
#include "pixels/ProceduralTextures.h"

#include <algorithm>

void PowerButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // A button with no area draws nothing.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The body is 2 px smaller than the bounds so that it, drawn at (1, 1), and its shadow, drawn
    // 1 px further right and 1.5 px lower, fit the button; a 60 x 24 button gets a 58 x 22 body.
    const auto w = static_cast<float>(std::max(0, getWidth() - 2));
    const auto h = static_cast<float>(std::max(0, getHeight() - 2));
    const bool on = getToggleState();

    g.setColour(EditorPalette::black.withAlpha(0.55f));
    g.fillRoundedRectangle(2.0f, 2.5f, w, h, 3.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(on ? 0xff4a1a10u : 0xff2a221du), 0.0f, 1.0f,
                                           juce::Colour(0xff120d0bu), 0.0f, h + 1.0f, false));
    g.fillRoundedRectangle(1.0f, 1.0f, w, h, 3.0f);

    if (on)
        g.setColour(EditorPalette::flame.withAlpha(0.85f));
    else
        g.setColour(shouldDrawButtonAsHighlighted ? EditorPalette::copper
                                                  : juce::Colour(0xff5a3420u));
    g.drawRoundedRectangle(1.0f, 1.0f, w, h, 3.0f, 1.2f);

    // The lamp's diameter is 0.42 of the body height, and its centre sits 0.55 of that height from
    // the left; for h = 22 that is a 9.24 px lamp centred at (13.1, 12).
    const float d = 0.42f * h;
    const float r = d / 2.0f;
    const juce::Point<float> centre(0.55f * h + 1.0f, 0.5f * h + 1.0f);
    const juce::Rectangle<float> lamp(centre.x - r, centre.y - r, d, d);
    if (on)
    {
        juce::Path lampPath;
        lampPath.addEllipse(lamp);
        juce::DropShadow(EditorPalette::flame.withAlpha(0.9f), 10, {0, 0}).drawForPath(g, lampPath);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xfffff0c0u), centre,
                                               EditorPalette::flame, lamp.getTopLeft(), true));
        g.fillEllipse(lamp);
    }
    else
    {
        g.setColour(juce::Colour(0xff2a1c16u));
        g.fillEllipse(lamp);
    }
    g.setColour(EditorPalette::black.withAlpha(0.7f));
    g.drawEllipse(lamp, 1.0f);

    g.setColour(on ? EditorPalette::bone : EditorPalette::ash);
    g.setFont(impactFont(13.5f).withExtraKerningFactor(0.1f));
    // The caption starts right of the lamp and keeps 4 px off the right edge: with w = 58 and h =
    // 22 it spans 34.2 px from x = 20.8, and the clamps give a narrow button zero width rather
    // than a negative one.
    const float x0 = 0.9f * h + 1.0f;
    g.drawText(
        getButtonText(),
        juce::Rectangle<float>(x0, 1.0f, std::max(0.0f, std::max(0.0f, w + 1.0f - x0) - 4.0f), h),
        juce::Justification::centred, true);
}

void StepButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The 4 px inset leaves room for the body at (2, 2) and its shadow at (3, 3.5).
    const auto w = static_cast<float>(std::max(0, getWidth() - 4));
    const auto h = static_cast<float>(std::max(0, getHeight() - 4));
    const bool on = getToggleState();
    // An inactive cell draws its shadow, body and rim at 30 % opacity.
    const float a = isActive ? 1.0f : 0.3f;

    g.setColour(EditorPalette::black.withAlpha(0.6f * a));
    g.fillRoundedRectangle(3.0f, 3.5f, w, h, 3.0f);

    // Colours are given without alpha, made opaque by the OR below and then faded by a.
    const juce::uint32 topRgb =
        on ? 0xb2361au : (shouldDrawButtonAsHighlighted ? 0x43332au : 0x302520u);
    const juce::uint32 bottomRgb = on ? 0x4a0e06u : 0x120d0bu;
    g.setGradientFill(juce::ColourGradient(
        juce::Colour(0xff000000u | topRgb).withAlpha(a), w / 2.0f + 2.0f, 2.0f,
        juce::Colour(0xff000000u | bottomRgb).withAlpha(a), w / 2.0f + 2.0f, h + 2.0f, false));
    g.fillRoundedRectangle(2.0f, 2.0f, w, h, 3.0f);

    juce::Colour rim = EditorPalette::flame;
    if (!on)
        rim = shouldDrawButtonAsHighlighted ? EditorPalette::copper : juce::Colour(0xff5a3420u);
    g.setColour(rim.withAlpha(a));
    g.drawRoundedRectangle(2.0f, 2.0f, w, h, 3.0f, on ? 1.4f : 1.1f);

    g.setColour(EditorPalette::black.withAlpha(0.25f * a));
    g.drawLine(w - 10.0f, h - 1.0f, w - 1.0f, h - 6.0f, 1.0f);

    // The ring ignores isActive and is always drawn at full strength.
    if (isCurrent && isEngaged)
    {
        juce::Path ring;
        ring.addRoundedRectangle(2.0f, 2.0f, w, h, 3.0f);
        juce::DropShadow(EditorPalette::brass.withAlpha(0.9f), 9, {0, 0}).drawForPath(g, ring);
        g.setColour(EditorPalette::brass);
        g.drawRoundedRectangle(2.5f, 2.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), 3.0f,
                               2.0f);
    }
}
