// Power and step buttons in every state, checked on sampled pixels.

#include "look/Buttons.h"
#include "PixelProbe.h"
#include "look/MorthwickLookAndFeel.h"

#include <gtest/gtest.h>

using namespace pixelprobe;

namespace
{
// Buttons are drawn at four times their size so that one-pixel rims cover whole pixels.
constexpr float scale = 4.0f;

juce::Colour pixel(const juce::Image& image, float x, float y)
{
    return at(image, x, y, scale);
}

juce::Image paintButton(juce::Button& button, bool highlighted, bool down = false)
{
    const int w = static_cast<int>(static_cast<float>(button.getWidth()) * scale);
    const int h = static_cast<int>(static_cast<float>(button.getHeight()) * scale);
    return paintInto(w, h,
                     [&](juce::Graphics& g)
                     {
                         g.addTransform(juce::AffineTransform::scale(scale));
                         if (auto* power = dynamic_cast<PowerButton*>(&button))
                             power->paintButton(g, highlighted, down);
                         else if (auto* step = dynamic_cast<StepButton*>(&button))
                             step->paintButton(g, highlighted, down);
                     });
}

// A 40 x 40 cell: face (2, 2, 36, 36), rim on its edge, shadow offset to (3, 3.5).
struct StepFixture : ::testing::Test
{
    MorthwickLookAndFeel lookAndFeel;
    StepButton cell;
    void SetUp() override { cell.setSize(40, 40); }

    juce::Image draw(bool lit, bool highlighted = false)
    {
        cell.setToggleState(lit, juce::dontSendNotification);
        return paintButton(cell, highlighted);
    }
};
} // namespace

TEST(PowerButton, OnShowsALitLampAndOffADarkOne)
{
    MorthwickLookAndFeel lookAndFeel;
    PowerButton button("ON");
    button.setSize(80, 24); // h' = 22: lamp centred on (13.1, 12), radius 4.6

    button.setToggleState(true, juce::dontSendNotification);
    const auto on = paintButton(button, false);
    button.setToggleState(false, juce::dontSendNotification);
    const auto off = paintButton(button, false);
    const auto offHovered = paintButton(button, true);

    EXPECT_TRUE(rgbNear(pixel(on, 13.1f, 12.0f), juce::Colour(0xfffff0c0u), 8));
    EXPECT_TRUE(rgbNear(pixel(off, 13.1f, 12.0f), juce::Colour(0xff2a1c16u), 2));
    // The halo spills past the lamp onto the face; off there is only the face.
    EXPECT_GT(pixel(on, 13.1f, 17.8f).getRed(), pixel(off, 13.1f, 17.8f).getRed() + 40);

    // Rims: flame at 0.85 over the face when on, plain brown off, copper when hovered off.
    EXPECT_TRUE(rgbNear(pixel(on, 60.0f, 1.0f), juce::Colour(0xffe45e36u), 6));
    EXPECT_TRUE(rgbNear(pixel(off, 60.0f, 1.0f), juce::Colour(0xff5a3420u), 3));
    EXPECT_TRUE(rgbNear(pixel(offHovered, 60.0f, 1.0f), EditorPalette::copper, 3));

    // Face: reddish when on, grey-brown when off (sampled right of the caption).
    const auto faceOn = pixel(on, 76.0f, 12.0f);
    const auto faceOff = pixel(off, 76.0f, 12.0f);
    EXPECT_GT(faceOn.getRed() - faceOn.getGreen(), 20);
    EXPECT_LT(faceOff.getRed() - faceOff.getGreen(), 12);
}

TEST(PowerButton, CaptionIsDrawnRightOfTheLamp)
{
    MorthwickLookAndFeel lookAndFeel;
    PowerButton button("TAILS");
    button.setSize(80, 24);
    button.setToggleState(true, juce::dontSendNotification);
    const auto image = paintButton(button, false);
    int boneLeft = 1000;
    int boneRight = -1;
    for (int y = 16; y < 80; ++y)
        for (int x = 0; x < 320; ++x)
            if (rgbNear(image.getPixelAt(x, y), EditorPalette::bone, 30))
            {
                boneLeft = std::min(boneLeft, x);
                boneRight = std::max(boneRight, x);
            }
    ASSERT_GE(boneRight, 0) << "no caption";
    EXPECT_GE(boneLeft, 84);   // the text area starts at 0.9 h' + 1 = 20.8
    EXPECT_LE(boneRight, 300); // and keeps 4 px clear of the right end (75)
}

TEST(PowerButton, PressedLooksHovered)
{
    MorthwickLookAndFeel lookAndFeel;
    PowerButton button("ON");
    button.setSize(60, 22);
    EXPECT_TRUE(sameImage(paintButton(button, true, true), paintButton(button, true, false)));
}

TEST_F(StepFixture, LitAndUnlitFaces)
{
    const auto lit = draw(true);
    const auto unlit = draw(false);
    // Halfway down the face the gradient is halfway between its two colours.
    EXPECT_TRUE(rgbNear(pixel(lit, 20.0f, 19.5f), juce::Colour(0xff7f2310u), 4));
    EXPECT_TRUE(rgbNear(pixel(unlit, 20.0f, 19.5f), juce::Colour(0xff211916u), 4));
    EXPECT_TRUE(rgbNear(pixel(lit, 20.0f, 2.0f), EditorPalette::flame, 3));
    EXPECT_TRUE(rgbNear(pixel(unlit, 20.0f, 2.0f), juce::Colour(0xff5a3420u), 3));
    EXPECT_EQ(pixel(lit, 20.0f, 19.5f).getAlpha(), 255);
}

TEST_F(StepFixture, HoverChangesOnlyAnUnlitCell)
{
    const auto unlit = draw(false);
    const auto unlitHovered = draw(false, true);
    EXPECT_TRUE(rgbNear(pixel(unlitHovered, 20.0f, 2.0f), EditorPalette::copper, 3));
    // Near the top the face is close to 0x43332a instead of 0x302520.
    EXPECT_TRUE(rgbNear(pixel(unlitHovered, 20.0f, 3.0f), juce::Colour(0xff43332au), 4));
    EXPECT_TRUE(rgbNear(pixel(unlit, 20.0f, 3.0f), juce::Colour(0xff302520u), 4));
    EXPECT_TRUE(sameImage(draw(true), draw(true, true)));
}

TEST_F(StepFixture, InactiveCellIsDrawnAtThirtyPercent)
{
    cell.isActive = false;
    for (const bool lit : {false, true})
    {
        const auto image = draw(lit);
        // Face at 0.3 over the shadow at 0.18: 0.3 + 0.18 * 0.7 = 0.426 coverage.
        EXPECT_NEAR(pixel(image, 20.0f, 19.5f).getAlpha(), 109, 4) << lit;
    }
}

TEST_F(StepFixture, PlayingRingNeedsCurrentAndEngaged)
{
    const auto plain = draw(false);
    cell.isCurrent = true;
    const auto currentOnly = draw(false);
    cell.isEngaged = true;
    const auto ringed = draw(false);
    cell.isActive = false;
    const auto ringedInactive = draw(true);

    EXPECT_TRUE(sameImage(plain, currentOnly));
    EXPECT_TRUE(rgbNear(pixel(ringed, 20.0f, 2.5f), EditorPalette::brass, 3));
    EXPECT_TRUE(rgbNear(pixel(ringedInactive, 20.0f, 2.5f), EditorPalette::brass, 3));
    // The glow reaches outside the cell, where an unringed cell draws nothing.
    EXPECT_EQ(pixel(plain, 20.0f, 0.5f).getAlpha(), 0);
    EXPECT_GT(pixel(ringed, 20.0f, 0.5f).getAlpha(), 40);
    EXPECT_TRUE(rgbNear(pixel(ringed, 20.0f, 0.5f), EditorPalette::brass, 12));
}

TEST(StepButton, StartsActiveWithNoRingAndEmptyButtonsDrawNothing)
{
    StepButton cell;
    EXPECT_TRUE(cell.isActive);
    EXPECT_FALSE(cell.isCurrent);
    EXPECT_FALSE(cell.isEngaged);
    EXPECT_TRUE(cell.getButtonText().isEmpty());

    PowerButton power("ON");
    juce::Image image(juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g(image);
        cell.paintButton(g, true, false);
        power.paintButton(g, true, false);
    }
    EXPECT_TRUE(isBlank(image));
}
