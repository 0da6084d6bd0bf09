// The look-and-feel's colours, fonts and drawing, checked on sampled pixels of rendered controls.

#include "HeadlessWindow.h"
#include "PixelProbe.h"
#include "look/MorthwickLookAndFeel.h"
#include "pixels/ProceduralTextures.h"

#include <gtest/gtest.h>

using namespace pixelprobe;

namespace
{
// A 100 x 100 knob: radius 47 around (50, 50), track 5.17 wide on a 37.83 radius arc, so the
// track passes the twelve o'clock point (50, 12).
struct KnobFixture : ::testing::Test
{
    // lookAndFeel is declared before knob, so members are destroyed in reverse order and the knob
    // goes first. TearDown also detaches it explicitly.
    MorthwickLookAndFeel lookAndFeel;
    // With NoTextBox, the whole 100 x 100 bounds go to the rotary drawing, which is what the
    // geometry in the fixture comment assumes.
    juce::Slider knob{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};

    void SetUp() override
    {
        knob.setLookAndFeel(&lookAndFeel);
        // A 0 to 1 range makes each value passed to render the fraction of the arc that is lit.
        knob.setRange(0.0, 1.0);
        knob.setBounds(0, 0, 100, 100);
    }
    // Clears the knob's pointer to the look-and-feel before the fixture member is destroyed.
    void TearDown() override { knob.setLookAndFeel(nullptr); }

    // Sets the value without notifications and renders the knob in its current state. Enabled and
    // hover changes made between calls therefore show up in the next image.
    juce::Image render(double value)
    {
        knob.setValue(value, juce::dontSendNotification);
        return snapshot(knob);
    }
};

// The colour of the unlit track, expected wherever the value arc does not reach.
const juce::Colour trackColour{0xff3a2418u};
} // namespace

TEST(LookAndFeel, ColourTableIsSet)
{
    MorthwickLookAndFeel lookAndFeel;
    struct Row
    {
        int id;
        juce::uint32 argb;
    };
    // Each row pairs a colour ID with the exact ARGB findColour must return, alpha included. A
    // zero-alpha row means that part is drawn transparent.
    const Row rows[] = {
        {juce::Slider::textBoxTextColourId, 0xffa8997c},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
        {juce::Slider::textBoxBackgroundColourId, 0x00000000},
        {juce::Slider::textBoxHighlightColourId, 0x999a4518},
        {juce::Label::textColourId, 0xffa8997c},
        {juce::ComboBox::textColourId, 0xffd6c7a6},
        {juce::ComboBox::arrowColourId, 0xffd2452a},
        {juce::PopupMenu::backgroundColourId, 0xff1a1411},
        {juce::PopupMenu::textColourId, 0xffd6c7a6},
        {juce::PopupMenu::headerTextColourId, 0xffc0702a},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff9a4518},
        {juce::PopupMenu::highlightedTextColourId, 0xffffffff},
        {juce::TextButton::textColourOffId, 0xffd6c7a6},
        {juce::TextButton::textColourOnId, 0xffffffff},
        {juce::TextEditor::backgroundColourId, 0xff0f0b09},
        {juce::TextEditor::textColourId, 0xffd6c7a6},
        {juce::TextEditor::outlineColourId, 0xff5a3420},
        {juce::TextEditor::focusedOutlineColourId, 0xffc0702a},
        {juce::TextEditor::highlightColourId, 0x999a4518},
        {juce::CaretComponent::caretColourId, 0xffff6a3d},
        {juce::AlertWindow::backgroundColourId, 0xff1a1411},
        {juce::AlertWindow::textColourId, 0xffd6c7a6},
        {juce::AlertWindow::outlineColourId, 0xff9a4518},
        {juce::ComboBox::backgroundColourId, 0xff0f0b09},
        {juce::ComboBox::outlineColourId, 0xff6a3a20},
    };
    // Whole 32-bit values are compared. The failing ID is printed in hex to make the row easy to
    // find.
    for (const auto& row : rows)
        EXPECT_EQ(lookAndFeel.findColour(row.id).getARGB(), row.argb) << std::hex << row.id;
}

TEST(LookAndFeel, GrainTextureIsSoftBlotchesOfIron)
{
    MorthwickLookAndFeel lookAndFeel;
    const auto& grain = lookAndFeel.getGrainTexture();
    ASSERT_TRUE(grain.isValid());
    EXPECT_EQ(grain.getWidth(), 128);
    EXPECT_EQ(grain.getHeight(), 128);
    int clear = 0;
    int maxAlpha = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const int a = grain.getPixelAt(x, y).getAlpha();
            clear += a == 0 ? 1 : 0;
            maxAlpha = std::max(maxAlpha, a);
        }
    // Between 10 % and 90 % of the 16384 pixels must be fully transparent.
    EXPECT_GT(clear, 128 * 128 / 10) << "transparent wherever the noise stays below 0.5";
    EXPECT_LT(clear, 128 * 128 * 9 / 10);
    // 0.85 × 255 = 216.75, which rounds to 217, the highest alpha the smoothstep can reach.
    EXPECT_LE(maxAlpha, 217) << "at most 85 % opaque";
    EXPECT_GT(maxAlpha, 150);

    // The same noise as the free functions: one pixel worked out by hand.
    for (int y = 0; y < 128; y += 9)
        for (int x = 0; x < 128; x += 7)
        {
            // The noise is sampled at x/22 and y/22 with seed 501 and 4 octaves. The 0.5 to 0.7
            // band is mapped onto 0 to 1 and clamped. For example, n = 0.6 gives t = 0.5,
            // smoothstep 0.5, and 0.5 × 0.85 × 255 ≈ 108. Every seventh column of every ninth row
            // is checked.
            const float n = fractalNoise(float(x) / 22.0f, float(y) / 22.0f, 501u, 4);
            const float t = juce::jlimit(0.0f, 1.0f, (n - 0.5f) / (0.7f - 0.5f));
            const int expected = juce::roundToInt(t * t * (3.0f - 2.0f * t) * 0.85f * 255.0f);
            ASSERT_NEAR(grain.getPixelAt(x, y).getAlpha(), expected, 1) << x << "," << y;
        }
}

TEST_F(KnobFixture, MinimumShowsTheBareTrackAndMaximumTheFullArc)
{
    const auto atMin = render(0.0);
    const auto atMax = render(1.0);
    // (50, 12) lies on the track at twelve o'clock. At the minimum the value arc has no length
    // there, so only the track shows.
    EXPECT_TRUE(rgbNear(atMin.getPixelAt(50, 12), trackColour, 4));
    EXPECT_TRUE(rgbNear(atMax.getPixelAt(50, 12), EditorPalette::ember, 4));
    // Near the end of the track (lower right) the full arc is lit too.
    EXPECT_TRUE(rgbNear(atMax.getPixelAt(76, 76), EditorPalette::ember, 12));
    EXPECT_TRUE(rgbNear(atMin.getPixelAt(76, 76), trackColour, 12));
}

TEST_F(KnobFixture, HalfwayLightsOnlyTheFirstHalf)
{
    // With the slider's default 1.2π to 2.8π rotary angles, 0.25 ends the arc at 1.6π, just above
    // nine o'clock. Lower left is therefore lit, while three o'clock is still bare track.
    const auto half = render(0.25);
    EXPECT_TRUE(rgbNear(half.getPixelAt(24, 76), EditorPalette::ember, 12)); // lower left
    EXPECT_TRUE(rgbNear(half.getPixelAt(88, 50), trackColour, 12));          // three o'clock
}

TEST_F(KnobFixture, KnobBodyPointerAndRim)
{
    // 1.2π + 0.5 × 1.6π = 2π points straight up. The pointer spans 0.92 × 30.6 ≈ 28.2 to 0.32 ×
    // 30.6 ≈ 9.8 px above the centre, and (49, 30) lies 20 px above it.
    const auto image = render(0.5); // pointer straight up
    // Pointer: bone, from 0.92 kR to 0.32 kR above the centre (kR = 30.6).
    EXPECT_TRUE(rgbNear(image.getPixelAt(49, 30), EditorPalette::bone, 10));
    // Body below the centre is dark metal, opaque.
    const auto body = image.getPixelAt(50, 70);
    EXPECT_EQ(body.getAlpha(), 255);
    EXPECT_LT(body.getBrightness(), 0.45f);
    // Outside the scale ticks nothing is drawn.
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0);
}

TEST_F(KnobFixture, DisabledKnobIsFaint)
{
    const auto enabled = render(1.0);
    knob.setEnabled(false);
    const auto disabled = render(1.0);
    // When enabled, the track pixel is fully covered. Three layers each at 0.3 over transparency
    // give 1 − 0.7³ ≈ 0.66 coverage, inside the 174 ± 12 window.
    EXPECT_EQ(enabled.getPixelAt(50, 12).getAlpha(), 255);
    // Track, halo and arc at 0.3 each over transparency: about 68 % coverage.
    EXPECT_NEAR(disabled.getPixelAt(50, 12).getAlpha(), 174, 12);
    // The pointer is bone at 0.3 over the darker body.
    knob.setEnabled(true);
    // The knob is re-enabled first because the line above left it disabled. Both pointer samples
    // are taken at the same value.
    const auto pointerEnabled = render(0.5).getPixelAt(49, 30);
    knob.setEnabled(false);
    const auto pointerDisabled = render(0.5).getPixelAt(49, 30);
    EXPECT_TRUE(rgbNear(pointerEnabled, EditorPalette::bone, 10));
    EXPECT_LT(pointerDisabled.getBrightness(), pointerEnabled.getBrightness() - 0.3f);
    // The knob's shadow is not faded: just below the body it covers at 0.55 either way.
    EXPECT_GT(enabled.getPixelAt(51, 81).getAlpha(), 130);
    // The shadow sample sits just below the body, and its alpha must match between the two states
    // within 2.
    EXPECT_NEAR(disabled.getPixelAt(51, 81).getAlpha(), enabled.getPixelAt(51, 81).getAlpha(), 2);
}

TEST_F(KnobFixture, HoveredKnobGlowsFlame)
{
    // Hover state comes from the desktop, so the knob is placed in a shown window and the mouse is
    // moved over its centre.
    HeadlessWindow window(200, 200);
    window.show();
    window.addAndMakeVisible(knob);
    const auto before = render(1.0);
    window.moveMouseTo({50.0f, 50.0f});
    // Without a registered hover, the flame comparison below would prove nothing, so the test
    // stops here instead.
    ASSERT_TRUE(knob.isMouseOverOrDragging());
    const auto hovered = render(1.0);
    // Detaches the knob before the local window is destroyed, because the knob outlives it as a
    // fixture member.
    window.removeChildComponent(&knob);
    EXPECT_TRUE(rgbNear(before.getPixelAt(50, 12), EditorPalette::ember, 4));
    EXPECT_TRUE(rgbNear(hovered.getPixelAt(50, 12), EditorPalette::flame, 4));
}

TEST(LookAndFeel, TinyKnobHasNoBody)
{
    MorthwickLookAndFeel lookAndFeel;
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&lookAndFeel);
    knob.setValue(knob.getMinimum());

    // The knob radius follows the bounds: 30 px leaves kR = 2, too small for a body, while 40 px
    // gives kR = 7 and a body. The centre pixel tells the two apart.
    knob.setBounds(0, 0, 30, 30); // kR = 2: ticks, track and arc only
    const auto tiny = snapshot(knob);
    knob.setBounds(0, 0, 40, 40); // kR = 7: a body
    const auto small = snapshot(knob);
    knob.setLookAndFeel(nullptr);

    EXPECT_EQ(tiny.getPixelAt(15, 15).getAlpha(), 0);
    EXPECT_EQ(tiny.getPixelAt(14, 14).getAlpha(), 0);
    EXPECT_EQ(small.getPixelAt(20, 20).getAlpha(), 255);
}

TEST(LookAndFeel, KnobGivenNoAreaDrawsNothing)
{
    MorthwickLookAndFeel lookAndFeel;
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto image =
        paintInto(20, 20,
                  [&](juce::Graphics& g)
                  {
                      // Drawing is called directly with a zero-sized area at (10, 10) and the
                      // default rotary angles. The knob is passed only as the slider argument and
                      // is never sized.
                      lookAndFeel.drawRotarySlider(g, 10, 10, 0, 0, 0.5f,
                                                   1.2f * juce::MathConstants<float>::pi,
                                                   2.8f * juce::MathConstants<float>::pi, knob);
                  });
    EXPECT_TRUE(isBlank(image));
}

TEST(LookAndFeel, TextButtonIgnoresItsColourAndShowsPressAndHover)
{
    MorthwickLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::limegreen);
    button.setSize(100, 20);
    auto draw = [&](bool highlighted, bool down)
    {
        return paintInto(100, 20,
                         [&](juce::Graphics& g) {
                             // limegreen is passed as the background colour on purpose: none of
                             // the sampled pixels may show it.
                             lookAndFeel.drawButtonBackground(g, button, juce::Colours::limegreen,
                                                              highlighted, down);
                         });
    };
    const auto plain = draw(false, false);
    const auto pressed = draw(false, true);
    const auto hovered = draw(true, false);

    // Near the top the face is close to its top colour; the green is never used.
    EXPECT_TRUE(rgbNear(plain.getPixelAt(50, 2), juce::Colour(0xff3a2a20u), 8));
    EXPECT_TRUE(rgbNear(plain.getPixelAt(50, 17), juce::Colour(0xff17110eu), 8));
    EXPECT_TRUE(rgbNear(pressed.getPixelAt(50, 2), EditorPalette::darkOxide, 8));
    EXPECT_TRUE(rgbNear(plain.getPixelAt(50, 0), juce::Colour(0xff6a3a20u), 20));
    EXPECT_TRUE(rgbNear(hovered.getPixelAt(50, 0), EditorPalette::copper, 20));
    // A tolerance of 0 means hovering must not change the middle of the face at all. Only the rim
    // row at y = 0 changes.
    EXPECT_TRUE(rgbNear(hovered.getPixelAt(50, 10), plain.getPixelAt(50, 10), 0));
}

TEST(LookAndFeel, TextButtonFontFollowsTheButtonHeight)
{
    MorthwickLookAndFeel lookAndFeel;
    juce::TextButton button;
    struct Case
    {
        int buttonHeight;
        float fontHeight;
    };
    for (const auto c :
         {Case{20, 12.4f}, Case{10, 6.2f}, Case{24, 14.88f}, Case{25, 15.0f}, Case{40, 15.0f}})
    {
        // The height is 0.62 × the button height, capped at 15: 20 gives 12.4 and 24 gives 14.88,
        // while 25 (15.5) and 40 (24.8) are both capped to 15.
        const auto font = lookAndFeel.getTextButtonFont(button, c.buttonHeight);
        EXPECT_NEAR(font.getHeight(), c.fontHeight, 1e-4f) << c.buttonHeight;
        EXPECT_EQ(font.getTypefaceName(), "Impact");
        EXPECT_FALSE(font.isBold());
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.08f);
    }
}

TEST(LookAndFeel, ComboAndLabelFonts)
{
    MorthwickLookAndFeel lookAndFeel;
    juce::ComboBox box;
    const auto comboFont = lookAndFeel.getComboBoxFont(box);
    EXPECT_FLOAT_EQ(comboFont.getHeight(), 13.0f);
    EXPECT_TRUE(comboFont.isBold());
    EXPECT_EQ(comboFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    juce::Label label;
    label.setFont(impactFont(17.0f));
    // getLabelFont must hand back the label's own font unchanged, here a 17 px display font.
    EXPECT_EQ(lookAndFeel.getLabelFont(label), label.getFont());
}

TEST(LookAndFeel, ComboBoxWellRimAndArrow)
{
    MorthwickLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    // The arrow colour set on the box is overridden; the arrow must still be drawn in ember.
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::limegreen); // ignored
    box.setBounds(0, 0, 200, 24);
    const auto image = snapshot(box);

    EXPECT_TRUE(rgbNear(image.getPixelAt(150, 12), juce::Colour(0xff0f0b09u), 2));
    EXPECT_TRUE(rgbNear(image.getPixelAt(100, 0), juce::Colour(0xff6a3a20u), 24));
    // Arrow around (184, 12), pointing down: its wide top row is at y = 9.
    EXPECT_TRUE(rgbNear(image.getPixelAt(183, 10), EditorPalette::ember, 10));
    // (178, 15) lies outside the narrowing down-pointing triangle, so it shows the well colour.
    EXPECT_TRUE(rgbNear(image.getPixelAt(178, 15), juce::Colour(0xff0f0b09u), 2));

    box.setLookAndFeel(nullptr);
}
