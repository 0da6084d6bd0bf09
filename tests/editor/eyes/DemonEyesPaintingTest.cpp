// The eyes' fast painting against the reference painting over a table of states, exactly equal
// inside the eyes where no glow shows; a repaint after any one state change equal to a first
// repaint of that state (a kept glow left over from the state before is the fault).

#include "PixelProbe.h"
#include "eyes/DemonEyes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace
{
constexpr float tick = 1.0f / 30.0f;
// As in the glow tests: the kept glows are laid over one another before they are drawn.
constexpr int tolerance = 4;

// The eyes over the window's dark panel, through a device of `scale` pixels per point.
juce::Image paint(DemonEyes& eyes, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB,
                      juce::roundToInt(static_cast<float>(eyes.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(eyes.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff100b09u));
    g.addTransform(juce::AffineTransform::scale(scale));
    eyes.paintEntireComponent(g, false);
    return image;
}

struct EyesState
{
    const char* name;
    float level;
    float openness;
    float gazeX;
    float gazeY;
    float jitter;
    int width;
    int height;
};

// The animation settled at a level, then the state set as given.
void apply(DemonEyes& eyes, const EyesState& s)
{
    eyes.setBounds(0, 0, s.width, s.height);
    for (int i = 0; i < 90; ++i)
        eyes.update(s.level, tick);
    eyes.blinkPhase = -1.0f;
    eyes.brightness = (eyes.glow * 0.38f + 0.62f) * s.openness;
    eyes.gazeX = s.gazeX;
    eyes.gazeY = s.gazeY;
    eyes.jitter = s.jitter;
}

// Rest, hot, the blink steps, gaze extremes, jitter at its ends and between, other sizes.
const EyesState states[] = {
    {"rest", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 254, 96},
    {"hot", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 254, 96},
    {"blink half", 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 254, 96},
    {"blink nearly shut", 0.0f, 0.134f, 0.2f, 0.0f, 0.0f, 254, 96},
    {"blink shut", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 254, 96},
    {"gaze right down", 0.0f, 1.0f, 0.9f, 0.35f, 0.0f, 254, 96},
    {"gaze left up hot", 1.0f, 1.0f, -0.9f, -0.35f, 0.5f, 254, 96},
    {"gaze right up", 0.3f, 1.0f, 0.9f, -0.35f, -0.3f, 254, 96},
    {"jitter low", 0.0f, 1.0f, 0.3f, 0.1f, -1.0f, 254, 96},
    {"jitter high", 1.0f, 1.0f, -0.2f, 0.2f, 1.0f, 254, 96},
    {"larger", 0.3f, 1.0f, 0.4f, -0.1f, 0.2f, 381, 144},
    {"smaller", 0.3f, 0.8f, -0.4f, 0.3f, -0.6f, 127, 48},
};

// Pixels well inside either eye: the opaque iris there hides every glow, so the fast and the
// reference painting must agree exactly. The outline as the eyes draw it, shrunk by a margin.
bool wellInsideAnEye(const DemonEyes& eyes, float x, float y)
{
    const auto width = static_cast<float>(eyes.getWidth());
    const auto height = static_cast<float>(eyes.getHeight());
    const float W = 0.31f * width;
    const float S = std::min(0.5f * W, 0.36f * height);
    const float open = std::max(eyes.brightness, 0.04f) * S;
    for (const bool mirrored : {false, true})
    {
        const float side = mirrored ? -1.0f : 1.0f;
        const float cx = 0.5f * width - side * 0.235f * width;
        const float cy = 0.5f * height + 0.35f * S;
        juce::Path eye;
        eye.startNewSubPath(-0.52f * W, -0.42f * S);
        eye.cubicTo(-0.25f * W, -0.2f * S - 0.55f * open, 0.15f * W, -0.25f * open, 0.5f * W,
                    0.3f * S);
        eye.cubicTo(0.15f * W, 0.22f * S + 0.4f * open, -0.3f * W, 0.42f * open, -0.52f * W,
                    -0.42f * S);
        eye.closeSubPath();
        eye.applyTransform(
            juce::AffineTransform::scale(side, 1.0f).rotated(side * 0.1f).translated(cx, cy));
        constexpr float margin = 2.5f;
        bool inside = true;
        for (const float dx : {-margin, 0.0f, margin})
            for (const float dy : {-margin, 0.0f, margin})
                inside = inside && eye.contains(x + dx, y + dy);
        if (inside)
            return true;
    }
    return false;
}

std::string testName(const char* name)
{
    std::string text = name;
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}
} // namespace

class DemonEyesPainting : public testing::TestWithParam<EyesState>
{
};

TEST_P(DemonEyesPainting, FastPaintingLooksLikeTheReference)
{
    for (const float scale : {1.0f, 2.0f})
    {
        DemonEyes eyes(31);
        apply(eyes, GetParam());
        // The second repaint, as in a running editor, draws from what the first one kept.
        (void)paint(eyes, scale);
        const auto fast = paint(eyes, scale);
        eyes.setFastPainting(false);
        const auto exact = paint(eyes, scale);

        EXPECT_LE(pixelprobe::largestChannelDifference(fast, exact), tolerance)
            << "scale " << scale;

        int inside = 0, differing = 0;
        for (int y = 0; y < fast.getHeight(); ++y)
            for (int x = 0; x < fast.getWidth(); ++x)
                if (wellInsideAnEye(eyes, (static_cast<float>(x) + 0.5f) / scale,
                                    (static_cast<float>(y) + 0.5f) / scale))
                {
                    ++inside;
                    differing += fast.getPixelAt(x, y) != exact.getPixelAt(x, y) ? 1 : 0;
                }
        // A shut eye has no inside; the others have the iris, fibres, pupil and lid there.
        if (GetParam().openness > 0.4f)
        {
            EXPECT_GT(inside, 100 * scale * scale) << "scale " << scale;
        }
        EXPECT_EQ(differing, 0) << "of " << inside << " pixels inside the eyes, scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(States, DemonEyesPainting, testing::ValuesIn(states),
                         [](const testing::TestParamInfo<EyesState>& info)
                         { return testName(info.param.name); });

// One change to the state or the device after a repaint that kept its shapes.
struct StateChange
{
    const char* name;
    std::function<void(DemonEyes&)> change;
    float scale = 1.0f;
    // False where the picture stays as it was (a move) or comes at another size.
    bool shows = true;
};

class DemonEyesRepaint : public testing::TestWithParam<StateChange>
{
};

TEST_P(DemonEyesRepaint, ARepaintAfterAChangeEqualsAFirstRepaint)
{
    const auto& c = GetParam();
    DemonEyes warm(41);
    apply(warm, {"rest", 0.1f, 1.0f, 0.3f, -0.1f, 0.2f, 254, 96});
    const auto before = paint(warm);
    (void)paint(warm);

    c.change(warm);
    const auto after = paint(warm, c.scale);

    // The same state in eyes that have kept nothing yet.
    DemonEyes cold(42);
    cold.setBounds(warm.getBounds());
    cold.glow = warm.glow;
    cold.brightness = warm.brightness;
    cold.gazeX = warm.gazeX;
    cold.gazeY = warm.gazeY;
    cold.hot = warm.hot;
    cold.jitter = warm.jitter;
    const auto first = paint(cold, c.scale);

    EXPECT_TRUE(pixelprobe::sameImage(after, first))
        << c.name << ": largest difference " << pixelprobe::largestChannelDifference(after, first);
    // The change shows, so a repaint that kept the old picture would be caught.
    if (c.shows)
    {
        EXPECT_FALSE(pixelprobe::sameImage(after, before)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DemonEyesRepaint,
    testing::Values(
        StateChange{"opening", [](DemonEyes& e) { e.brightness *= 0.5f; }, 1.0f},
        StateChange{"slit", [](DemonEyes& e) { e.brightness = 0.0f; }, 1.0f},
        StateChange{"gaze x", [](DemonEyes& e) { e.gazeX = -0.8f; }, 1.0f},
        StateChange{"gaze y", [](DemonEyes& e) { e.gazeY = 0.35f; }, 1.0f},
        StateChange{"gaze by a fraction of a pixel", [](DemonEyes& e) { e.gazeX += 0.02f; }, 1.0f},
        StateChange{"hot", [](DemonEyes& e) { e.hot = 1.0f; }, 1.0f},
        StateChange{"jitter", [](DemonEyes& e) { e.jitter = -0.9f; }, 1.0f},
        StateChange{"glow", [](DemonEyes& e) { e.glow = 0.9f; }, 1.0f},
        StateChange{"size", [](DemonEyes& e) { e.setBounds(0, 0, 381, 144); }, 1.0f, false},
        StateChange{"position only", [](DemonEyes& e) { e.setBounds(7, 5, 254, 96); }, 1.0f, false},
        StateChange{"pixel scale", [](DemonEyes&) {}, 2.0f, false},
        StateChange{"fractional pixel scale", [](DemonEyes&) {}, 1.5f, false}),
    [](const testing::TestParamInfo<StateChange>& info) { return testName(info.param.name); });

TEST(DemonEyesRepaint, BackToOneScaleAfterAnother)
{
    DemonEyes eyes(43);
    apply(eyes, {"rest", 0.0f, 1.0f, 0.1f, 0.0f, 0.0f, 254, 96});
    const auto first = paint(eyes);
    (void)paint(eyes, 2.0f);
    EXPECT_TRUE(pixelprobe::sameImage(paint(eyes), first));
}
