/*
 * Sets the editor's look: colour defaults for stock controls, a procedural grain image, and custom
 * drawing for text-button backgrounds, combo boxes and rotary knobs. Every instance registers in a
 * shared list and makes itself the library's default look-and-feel. The destructor hands the
 * default on to the newest instance still alive. Font lookups pass through getTypefaceForFont,
 * which swaps the display family for the installed face. The typeface cache is cleared whenever
 * the default changes, so typefaces found under the old mapping are looked up again.
 */
#include "look/MorthwickLookAndFeel.h"

#include "look/DisplayFonts.h"
#include "pixels/ProceduralTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Fonts are resolved through the default look-and-feel, so a live instance stays the default
// while it exists; when one goes, another live one takes over, else the library's own.
std::vector<MorthwickLookAndFeel*>& liveInstances()
{
    // Ordered by construction, so back() is the newest instance still alive.
    static std::vector<MorthwickLookAndFeel*> instances;
    return instances;
}

juce::Image buildGrainTexture()
{
    constexpr int size = 128;
    juce::Image image(juce::Image::ARGB, size, size, true);
    // If the image cannot be made, the invalid image is kept and drawRotarySlider skips the
    // texture.
    if (!image.isValid())
        return image;

    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            const float n = fractalNoise(fx / 22.0f, fy / 22.0f, 501u, 4);
            const float t = std::clamp((n - 0.5f) / (0.7f - 0.5f), 0.0f, 1.0f);
            const float alpha = t * t * (3.0f - 2.0f * t) * 0.85f;
            // The colour is sampled at twice the pixel coordinates, a different scale from the
            // alpha noise.
            const SurfaceRgb rgb = surfaceColour(2.0f * fx, 2.0f * fy, 0.3f, 777);
            pixels.setPixelColour(x, y,
                                  juce::Colour::fromFloatRGBA(rgb.red, rgb.green, rgb.blue, alpha));
        }
    }
    return image;
}

// Rounded caps and joins for the knob's arcs.
juce::PathStrokeType roundStroke(float thickness)
{
    return {thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}
} // namespace

MorthwickLookAndFeel::MorthwickLookAndFeel()
{
    using namespace EditorPalette;
    // Defaults for the stock controls that this class does not draw itself; a component's own
    // colours still take precedence over these.
    setColour(juce::Slider::textBoxTextColourId, ash);
    setColour(juce::Slider::textBoxOutlineColourId, transparent);
    setColour(juce::Slider::textBoxBackgroundColourId, transparent);
    setColour(juce::Slider::textBoxHighlightColourId, oxide.withAlpha(0.6f));
    setColour(juce::Label::textColourId, ash);
    setColour(juce::ComboBox::textColourId, bone);
    setColour(juce::ComboBox::arrowColourId, ember);
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff1a1411u));
    setColour(juce::PopupMenu::textColourId, bone);
    setColour(juce::PopupMenu::headerTextColourId, copper);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, oxide);
    setColour(juce::PopupMenu::highlightedTextColourId, white);
    setColour(juce::TextButton::textColourOffId, bone);
    setColour(juce::TextButton::textColourOnId, white);
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0f0b09u));
    setColour(juce::TextEditor::textColourId, bone);
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff5a3420u));
    setColour(juce::TextEditor::focusedOutlineColourId, copper);
    setColour(juce::TextEditor::highlightColourId, oxide.withAlpha(0.6f));
    setColour(juce::CaretComponent::caretColourId, flame);
    setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xff1a1411u));
    setColour(juce::AlertWindow::textColourId, bone);
    setColour(juce::AlertWindow::outlineColourId, oxide);
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff0f0b09u));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff6a3a20u));

    // Built once per instance and shared by every knob this instance draws.
    grainTexture = buildGrainTexture();

    // Typefaces looked up before this point were found without the display-face mapping.
    liveInstances().push_back(this);
    juce::LookAndFeel::setDefaultLookAndFeel(this);
    juce::Typeface::clearTypefaceCache();
}

MorthwickLookAndFeel::~MorthwickLookAndFeel()
{
    auto& instances = liveInstances();
    // Removed first, so the hand-over below can only pick another live instance.
    instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());
    // If another instance is the default, it is left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        // The newest remaining instance takes over; with none left, nullptr restores the library's
        // own default. The cache is cleared so typefaces found through this instance are not
        // reused.
        juce::LookAndFeel::setDefaultLookAndFeel(instances.empty() ? nullptr : instances.back());
        juce::Typeface::clearTypefaceCache();
    }
    grainTexture = {};
}

// The colour passed in is ignored; the look depends only on the pressed and hover state. The body
// is 1 px smaller than the button so that the body at 0.5 px and its shadow at (1.5, 2) fit.
void MorthwickLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted,
                                                bool shouldDrawButtonAsDown)
{
    if (button.getWidth() <= 0 || button.getHeight() <= 0)
        return;

    const auto w1 = static_cast<float>(std::max(0, button.getWidth() - 1));
    const auto h1 = static_cast<float>(std::max(0, button.getHeight() - 1));

    g.setColour(EditorPalette::black.withAlpha(0.55f));
    g.fillRoundedRectangle(1.5f, 2.0f, w1, h1, 3.0f);

    const auto top = shouldDrawButtonAsDown ? EditorPalette::darkOxide : juce::Colour(0xff3a2a20u);
    const auto bottom =
        shouldDrawButtonAsDown ? juce::Colour(0xff2a120au) : juce::Colour(0xff17110eu);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.5f, bottom, 0.0f, h1 + 0.5f, false));
    g.fillRoundedRectangle(0.5f, 0.5f, w1, h1, 3.0f);

    g.setColour(shouldDrawButtonAsHighlighted ? EditorPalette::copper : juce::Colour(0xff6a3a20u));
    g.drawRoundedRectangle(0.5f, 0.5f, w1, h1, 3.0f, 1.2f);
}

juce::Font MorthwickLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Uses 62 % of the button height, at most 15: a 20 px button gets 12.4, a 28 px one 15 instead
    // of 17.36.
    return impactFont(std::min(0.62f * static_cast<float>(buttonHeight), 15.0f))
        .withExtraKerningFactor(0.08f);
}

void MorthwickLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int,
                                        int, int, juce::ComboBox& box)
{
    if (width <= 0 || height <= 0)
        return;

    const juce::Rectangle<float> r(0.5f, 0.5f, static_cast<float>(std::max(0, width - 1)),
                                   static_cast<float>(std::max(0, height - 1)));
    g.setColour(juce::Colour(0xff0f0b09u));
    g.fillRoundedRectangle(r, 3.0f);

    // isMouseOver(true) also counts the box's child components, so the outline stays lit over its
    // text.
    g.setColour(box.isMouseOver(true) ? EditorPalette::copper : juce::Colour(0xff6a3a20u));
    g.drawRoundedRectangle(r, 3.0f, 1.2f);

    // The arrow is a triangle 10 px wide and 7 px tall, centred 16 px from the right edge.
    const auto cx = static_cast<float>(width - 16);
    const auto cy = static_cast<float>(height) / 2.0f;
    juce::Path arrow;
    arrow.addTriangle(cx - 5.0f, cy - 3.0f, cx + 5.0f, cy - 3.0f, cx, cy + 4.0f);
    g.setColour(EditorPalette::ember);
    g.fillPath(arrow);
}

juce::Font MorthwickLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return defaultBoldFont(13.0f);
}

juce::Font MorthwickLookAndFeel::getLabelFont(juce::Label& label)
{
    // Labels keep whatever font they were given.
    return label.getFont();
}

void MorthwickLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    if (width <= 0 || height <= 0)
        return;

    constexpr float pi = juce::MathConstants<float>::pi;
    const float am = slider.isEnabled() ? 1.0f : 0.3f;

    // Leaves a 3 px margin on each side and fits a circle to the smaller side, centred in the
    // area. For a 60 x 60 knob this gives radius 27, track 2.97, arc radius 20.03 and cap radius
    // kR 15.87.
    const auto wInner = static_cast<float>(std::max(0, width - 6));
    const auto hInner = static_cast<float>(std::max(0, height - 6));
    const float radius = std::min(wInner, hInner) / 2.0f;
    const float cx = static_cast<float>(x) + 3.0f + wInner / 2.0f;
    const float cy = static_cast<float>(y) + 3.0f + hInner / 2.0f;
    // sliderPos runs from 0 to 1 across the rotary range.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float track = std::max(0.11f * radius, 2.5f);

    g.setColour(EditorPalette::ash.withAlpha(0.45f * am));
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks span the range, with longer, thicker ones at both ends and in the middle.
        // The quarter turn is subtracted because rotary angles count clockwise from twelve
        // o'clock, while cos and sin count from three o'clock.
        const float theta = rotaryStartAngle +
                            (static_cast<float>(i) / 10.0f) * (rotaryEndAngle - rotaryStartAngle) -
                            pi / 2.0f;
        const bool major = i % 5 == 0;
        const float inner = radius - (major ? 5.0f : 3.0f);
        g.drawLine(cx + std::cos(theta) * inner, cy + std::sin(theta) * inner,
                   cx + std::cos(theta) * (radius + 1.0f), cy + std::sin(theta) * (radius + 1.0f),
                   major ? 1.4f : 0.9f);
    }

    // A knob too small for its track would turn the arc inside out.
    const float arcR = radius - track - 4.0f;
    if (arcR <= 0.0f)
        return;

    juce::Path trackPath;
    trackPath.addCentredArc(cx, cy, arcR, arcR, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(juce::Colour(0xff120e0cu).withAlpha(am));
    // A dark stroke 2 px wider under the track gives it a 1 px outline.
    g.strokePath(trackPath, roundStroke(track + 2.0f));
    g.setColour(juce::Colour(0xff3a2418u).withAlpha(am));
    g.strokePath(trackPath, roundStroke(track));

    juce::Path valuePath;
    valuePath.addCentredArc(cx, cy, arcR, arcR, 0.0f, rotaryStartAngle, angle, true);
    const auto valueColour =
        slider.isMouseOverOrDragging() ? EditorPalette::flame : EditorPalette::ember;
    g.setColour(valueColour.withAlpha(0.25f * am));
    // A wider, faint stroke under the value arc glows around it.
    g.strokePath(valuePath, roundStroke(track + 4.0f));
    g.setColour(valueColour.withAlpha(am));
    g.strokePath(valuePath, roundStroke(track));

    // The cap sits inside the arc, 1.4 track widths in; below a 4 px radius it is left out.
    const float kR = arcR - 1.4f * track;
    if (kR < 4.0f)
        return;

    const float left = cx - kR;
    const float top = cy - kR;
    const float d = 2.0f * kR;

    g.setColour(EditorPalette::black.withAlpha(0.55f));
    g.fillEllipse(left + 1.5f, top + 2.5f, d, d);

    // A radial gradient, light above and left of centre, darkening towards the lower right.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff6a5a4cu).withAlpha(am), cx - 0.5f * kR,
                                           cy - 0.7f * kR, juce::Colour(0xff17120fu),
                                           cx + 0.6f * kR, cy + kR, true));
    g.fillEllipse(left, top, d, d);

    {
        // Saved so that the elliptic clip and the opacity end with this block.
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path body;
        body.addEllipse(left, top, d, d);
        g.reduceClipRegion(body);
        g.setOpacity(am * 0.9f);
        // Each knob shows its own part of the texture, and the same part at every repaint.
        const auto offset =
            static_cast<float>((reinterpret_cast<std::uintptr_t>(&slider) / 16u) % 64u);
        const float s = 0.4f * kR;
        if (grainTexture.isValid())
        {
            // The texture square is larger than the cap by s on each side, then shifted by the
            // offset, up to 18.9 px left and 12.6 px down.
            const float side = std::max(0.0f, 2.0f * s + d);
            g.drawImage(grainTexture,
                        juce::Rectangle<float>(left - s - 0.3f * offset, top - s + 0.2f * offset,
                                               side, side),
                        juce::RectanglePlacement::stretchToFit);
        }
    }

    g.setColour(juce::Colour(0xff0f0b09u).withAlpha(0.8f));
    // 32 grooves around the cap's edge, from 0.87 of its radius out to the rim.
    for (int i = 0; i < 32; ++i)
    {
        const float phi = (static_cast<float>(i) / 32.0f) * 2.0f * pi;
        g.drawLine(cx + std::cos(phi) * 0.87f * kR, cy + std::sin(phi) * 0.87f * kR,
                   cx + std::cos(phi) * kR, cy + std::sin(phi) * kR, 1.0f);
    }

    g.setColour(juce::Colour(0xff0b0807u));
    g.drawEllipse(left, top, d, d, 1.2f);

    juce::Path pointer;
    // The pointer is built pointing up from the origin, spanning 0.92 to 0.32 of the cap radius,
    // then rotated by the knob angle and moved to the centre. The first copy, shifted by (0.8, 1),
    // is its shadow.
    pointer.addRoundedRectangle(-1.8f, -0.92f * kR, 3.6f, 0.6f * kR, 1.2f);
    g.setColour(EditorPalette::black.withAlpha(0.5f));
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx + 0.8f, cy + 1.0f));
    g.setColour(EditorPalette::bone.withAlpha(am));
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
}

juce::Typeface::Ptr MorthwickLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Every typeface lookup maps the display family to the installed face first.
    return juce::LookAndFeel_V4::getTypefaceForFont(withDisplayFaceResolved(font));
}
