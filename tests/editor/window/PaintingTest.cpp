// The window's own painting: backdrop, the flickering title over its fixed offset copy and the
// highlight of engaged modules, checked on the painted pixels at the window's scale and at
// twice it (a high-density display).

#include "EditorInspector.h"
#include "PixelProbe.h"
#include "look/MorthwickLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// The window's paint alone (no child components) into an image `scale` times its size.
juce::Image painted(MorthwickEditor& editor, int scale = 1)
{
    juce::Image frame(juce::Image::ARGB, editor.getWidth() * scale, editor.getHeight() * scale,
                      true);
    juce::Graphics g(frame);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
    editor.paint(g);
    return frame;
}

juce::Image solid(juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    juce::Image image(format, w, h, false);
    image.clear(image.getBounds(), colour);
    return image;
}

int differingPixelsOutside(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!area.contains(x, y) && a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++count;
    return count;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    return differingPixelsOutside(a, b, {}) == 0;
}
} // namespace

TEST(EditorPainting, PlainFillBeforeTheFirstRender)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    inspector.backgroundImage() = {};
    inspector.overlayImage() = {};
    for (int scale : {1, 2})
    {
        const auto frame = painted(editor, scale);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{400, 30}, std::pair{1179, 849}})
            EXPECT_EQ(frame.getPixelAt(x * scale, y * scale), juce::Colour(0xff1d1815u));
    }
}

TEST(EditorPainting, TitleOpacityFollowsTheFlicker)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    const auto t = inspector.titleArea();
    ASSERT_GT(t.getWidth(), 20);
    // A black backdrop and a white title show the opacities directly.
    inspector.backgroundImage() = solid(juce::Image::RGB, 2 * editor.getWidth(),
                                        2 * editor.getHeight(), juce::Colours::black);
    inspector.overlayImage() =
        solid(juce::Image::ARGB, 2 * t.getWidth(), 2 * (t.getHeight() + 14), juce::Colours::white);
    const int overlayHeight = t.getHeight() + 14;

    for (int scale : {1, 2})
    {
        for (const auto& [flicker, opacity] : {std::pair{0.0f, 1.0f}, std::pair{0.5f, 0.7f},
                                               std::pair{1.0f, 0.45f}, std::pair{-1.0f, 1.0f}})
        {
            SCOPED_TRACE("scale " + juce::String(scale) + ", flicker " + juce::String(flicker));
            inspector.flicker() = flicker;
            const auto frame = painted(editor, scale);
            const auto at = [&](int x, int y)
            { return static_cast<float>(frame.getPixelAt(x * scale, y * scale).getRed()); };
            // Only the upper copy covers the title's top-left corner ...
            EXPECT_NEAR(at(t.getX() + 1, t.getY() + 1), 255.0f * opacity, 1.5f);
            // ... only the fixed offset copy its lower right ...
            EXPECT_NEAR(at(t.getRight() + 1, t.getY() + overlayHeight + 2), 255.0f * 0.65f, 1.5f);
            // ... and both the middle.
            const float both = 255.0f * opacity + 255.0f * 0.65f * (1.0f - opacity);
            EXPECT_NEAR(at(t.getCentreX(), t.getCentreY()), both, 1.5f);
            // Nothing outside.
            EXPECT_EQ(at(t.getX() - 2, t.getY() + 10), 0.0f);
        }
    }
}

TEST(EditorPainting, EngagedModuleShowsItsFlameBorderRingsAndTitle)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    auto& modules = inspector.modules();
    for (auto& module : modules)
        module.powerButton.setToggleState(false, juce::dontSendNotification);
    const auto allOff = painted(editor);

    for (size_t index = 0; index < modules.size(); ++index)
    {
        auto& module = modules[index];
        SCOPED_TRACE(module.entry->title);
        const auto b = inspector.layout().modules[index].bounds;
        ASSERT_GT(b.getWidth(), 60);
        module.powerButton.setToggleState(true, juce::dontSendNotification);
        const auto on = painted(editor);
        module.powerButton.setToggleState(false, juce::dontSendNotification);

        // Nothing changes beyond the outermost ring.
        EXPECT_EQ(differingPixelsOutside(on, allOff, b.expanded(10)), 0);

        const int midY = b.getCentreY();
        // The 2 px border is solid flame.
        EXPECT_EQ(on.getPixelAt(b.getX() + 1, midY), EditorPalette::flame);
        EXPECT_EQ(on.getPixelAt(b.getRight() - 2, midY), EditorPalette::flame);
        // The rings redden the outside, fading outward.
        const auto redGain = [&](int x)
        { return on.getPixelAt(x, midY).getRed() - allOff.getPixelAt(x, midY).getRed(); };
        EXPECT_GT(redGain(b.getX() - 1), 8);
        EXPECT_GT(redGain(b.getX() - 1), redGain(b.getX() - 8));
        EXPECT_EQ(on.getPixelAt(b.getX() - 11, midY), allOff.getPixelAt(b.getX() - 11, midY));
        // The wash reddens the top of the module more than its middle.
        const auto washed = on.getPixelAt(b.getCentreX(), b.getY() + 6);
        const auto plain = allOff.getPixelAt(b.getCentreX(), b.getY() + 6);
        EXPECT_NE(washed, plain);
        // The title is redrawn in flame.
        int flamePixels = 0;
        for (int y = b.getY() + 4; y < b.getY() + 22; ++y)
            for (int x = b.getX() + 14; x < b.getRight() - 26; ++x)
                flamePixels += on.getPixelAt(x, y) == EditorPalette::flame ? 1 : 0;
        EXPECT_GT(flamePixels, 20);
    }

    // Switched off again, the window is as it was.
    EXPECT_TRUE(samePixels(painted(editor), allOff));
}

TEST(EditorPainting, WindowScaleCopiesMatchTheDirectDraws)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    inspector.flicker() = 0.3f;
    const auto t = inspector.titleArea().toFloat();
    const float h = t.getHeight() + 14.0f;

    // The three draws of the full images, as a paint without the window-scale copies makes them.
    // The copies are made by the same draws, the backdrop in bands of rows on several threads.
    juce::Image direct(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g(direct);
        g.drawImage(inspector.backgroundImage(), editor.getLocalBounds().toFloat(),
                    juce::RectanglePlacement::stretchToFit);
        g.setColour(juce::Colours::black);
        g.setOpacity(0.65f);
        g.drawImage(inspector.overlayImage(), {t.getX() + 2.5f, t.getY() + 3.5f, t.getWidth(), h},
                    juce::RectanglePlacement::stretchToFit);
        g.setOpacity(1.0f - 0.6f * 0.3f);
        g.drawImage(inspector.overlayImage(), {t.getX(), t.getY(), t.getWidth(), h},
                    juce::RectanglePlacement::stretchToFit);
    }
    const auto copied = painted(editor);
    EXPECT_TRUE(samePixels(copied, painted(editor)));
    EXPECT_LE(pixelprobe::largestChannelDifference(copied, direct), 2);
}

TEST(EditorPainting, NewArtworkReplacesTheWindowScaleCopies)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    const auto before = painted(editor);
    inspector.backgroundImage() =
        solid(juce::Image::RGB, 2 * editor.getWidth(), 2 * editor.getHeight(), juce::Colours::navy);
    const auto after = painted(editor);
    EXPECT_EQ(after.getPixelAt(5, 845), juce::Colours::navy);
    EXPECT_NE(before.getPixelAt(5, 845), juce::Colours::navy);
}
