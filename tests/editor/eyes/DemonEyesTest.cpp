// The eyes' animation (glow, heat, gaze, blinks) replayed from fixed seeds, and what they paint.

#include "eyes/DemonEyes.h"
#include "PixelProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// One update at thirty a second, so a rate of r per second moves r/30 of the remaining way per
// tick: 3 per second gives 10 %, 2.5 per second gives 1/12.
constexpr float tick = 1.0f / 30.0f;

// The blink's openness of the last step, recovered from the brightness it produced.
float openness(const DemonEyes& eyes)
{
    // Undoes brightness = (glow × 0.38 + 0.62) × openness. With glow at least 0 the divisor is at
    // least 0.62, so it is never zero. At the resting glow 0.25 the divisor is 0.715.
    return eyes.brightness / (eyes.glow * 0.38f + 0.62f);
}

// Holds the level fixed for every tick. The step length can be changed, though the timer test
// calls update itself.
void run(DemonEyes& eyes, float level, int ticks, float dt = tick)
{
    for (int i = 0; i < ticks; ++i)
        eyes.update(level, dt);
}

juce::Image render(DemonEyes& eyes, int width = 254, int height = 96)
{
    // Resizes before every snapshot, so the eye centres below hold only at the default 254 x 96.
    eyes.setBounds(0, 0, width, height);
    return pixelprobe::snapshot(eyes);
}

// Red-orange and clearly lit: what the glow, the iris and the hot brow edge look like.
bool isGlowing(juce::Colour c)
{
    // Lit, red-dominated pixels only. For example, (200, 90, 40) with alpha 255 passes. A grey
    // (150, 150, 150) fails, because red does not exceed blue by more than 60.
    return c.getAlpha() > 100 && c.getRed() > 120 && c.getRed() > c.getBlue() + 60 &&
           c.getRed() >= c.getGreen();
}

int countGlowing(const juce::Image& image, juce::Rectangle<int> area)
{
    return pixelprobe::countPixels(image, area, isGlowing);
}

// Mean position of the glowing pixels in an area.
juce::Point<float> glowCentre(const juce::Image& image, juce::Rectangle<int> area)
{
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isGlowing(image.getPixelAt(x, y)))
            {
                sumX += x;
                sumY += y;
                ++count;
            }
    // Nothing glowing gives (-1, -1), far from any expected centre, so the centre checks fail
    // instead of dividing by zero.
    if (count == 0)
        return {-1.0f, -1.0f};
    return {static_cast<float>(sumX / count), static_cast<float>(sumY / count)};
}

int countVisible(const juce::Image& image, juce::Rectangle<int> area)
{
    // Even faint pixels count, so a stray glow edge reaching a corner is caught.
    return pixelprobe::countPixels(image, area, [](juce::Colour c) { return c.getAlpha() > 8; });
}

// The eye centres at the window's 254 x 96 bounds.
const juce::Point<int> leftEye{67, 60};
// Mirrors the left eye about the middle column: 254 - 67 = 187.
const juce::Point<int> rightEye{187, 60};

juce::Rectangle<int> around(juce::Point<int> centre, int halfWidth, int halfHeight)
{
    // An odd-sized box centred on the pixel. around(leftEye, 25, 8) is (42, 52, 51, 17), which is
    // 867 pixels.
    return {centre.x - halfWidth, centre.y - halfHeight, 2 * halfWidth + 1, 2 * halfHeight + 1};
}
} // namespace

TEST(DemonEyes, SilenceSettlesToTheRestingGlowAndCoolsDown)
{
    DemonEyes eyes(1);
    // After 60 ticks at full level the heat is 1 - 0.9^60 ≈ 0.998, well past 0.8.
    run(eyes, 1.0f, 60);
    ASSERT_GT(eyes.hot, 0.8f);

    const float glowBefore = eyes.glow;
    eyes.update(0.0f, tick);
    // Release: 2.5 per second closes 1/12 of the distance to 0.25 in one tick.
    EXPECT_NEAR(glowBefore - eyes.glow, (glowBefore - 0.25f) * 2.5f * tick, 1e-5f);

    // Ten seconds of silence. The gap to 0.25 shrinks to (11/12)^300 of itself, far below the
    // tolerance.
    run(eyes, 0.0f, 300);
    EXPECT_NEAR(eyes.glow, 0.25f, 1e-4f);
    EXPECT_LT(eyes.hot, 1e-4f);
    EXPECT_GE(eyes.hot, 0.0f);

    int openTicks = 0;
    // Twenty seconds. Ticks inside a blink are skipped; the open ones must show the resting
    // brightness 0.25 × 0.38 + 0.62 = 0.715.
    for (int i = 0; i < 600; ++i)
    {
        eyes.update(0.0f, tick);
        if (eyes.blinkPhase < 0.0f)
        {
            ++openTicks;
            EXPECT_NEAR(eyes.brightness, 0.715f, 1e-4f);
        }
    }
    EXPECT_GT(openTicks, 500);
}

TEST(DemonEyes, FullScaleAttacksTheGlowAndHeatsUp)
{
    DemonEyes eyes(2);
    // Starts from whatever glow and heat the new eyes begin with, so only ratios are checked per
    // tick.
    float previousGap = 1.0f - eyes.glow;
    float previousCool = 1.0f - eyes.hot;
    for (int i = 0; i < 6; ++i)
    {
        eyes.update(1.0f, tick);
        const float gap = 1.0f - eyes.glow;
        const float cool = 1.0f - eyes.hot;
        // 14 per second: the glow closes 46.7 % of the remaining distance per tick.
        EXPECT_NEAR(gap / previousGap, 1.0f - 14.0f * tick, 1e-4f) << "tick " << i;
        // 3 per second: the heat moves 10 % of the way to 1 per tick.
        EXPECT_NEAR(cool / previousCool, 0.9f, 1e-5f) << "tick " << i;
        previousGap = gap;
        previousCool = cool;
    }
    // Holds only if the heat starts at 0: six ticks leave 0.9^6 of the gap, giving about 0.469.
    EXPECT_NEAR(eyes.hot, 1.0f - std::pow(0.9f, 6.0f), 1e-5f);
}

TEST(DemonEyes, GlowTargetAndHeatThresholdFollowTheLevel)
{
    struct Case
    {
        float level;
        float glowTarget;
        bool hot;
    };
    // The glow targets follow 0.25 + 1.4 × √level, capped at 1. For example, 0.09 gives 0.25 + 1.4
    // × 0.3 = 0.67, and 0.26 gives 0.9639. The heat switches on between 0.25 and 0.26.
    const Case cases[] = {
        {0.0f, 0.25f, false},   {0.01f, 0.39f, false}, {0.09f, 0.67f, false}, {0.25f, 0.95f, false},
        {0.26f, 0.9639f, true}, {1.0f, 1.0f, true},    {16.0f, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        DemonEyes eyes(3);
        // 400 ticks is over thirteen seconds, long enough for both the glow and the heat to reach
        // their targets within the tolerances.
        run(eyes, c.level, 400);
        EXPECT_NEAR(eyes.glow, c.glowTarget, 1e-3f) << "level " << c.level;
        EXPECT_NEAR(eyes.hot, c.hot ? 1.0f : 0.0f, 1e-4f) << "level " << c.level;
    }
}

TEST(DemonEyes, ABlinkClosesAndOpensInSixSteps)
{
    DemonEyes eyes(4);
    int ticks = 0;
    // Ticks until the first blink starts, giving up after 1000. The ASSERT then stops the test if
    // no blink came.
    do
    {
        eyes.update(0.0f, tick);
        ++ticks;
    } while (eyes.blinkPhase < 0.0f && ticks < 1000);
    ASSERT_GE(eyes.blinkPhase, 0.0f);

    // Step 0 is the tick that started the blink. The closing and opening steps mirror each other
    // around the shut middle step.
    const float expected[] = {0.5f, 0.134f, 0.0f, 0.134f, 0.5f, 1.0f};
    EXPECT_NEAR(openness(eyes), expected[0], 1e-3f);
    for (int step = 1; step < 6; ++step)
    {
        eyes.update(0.0f, tick);
        EXPECT_NEAR(openness(eyes), expected[step], 1e-3f) << "step " << step;
    }
    // The blink is over on the step that restores full openness.
    EXPECT_LT(eyes.blinkPhase, 0.0f);
}

TEST(DemonEyes, FirstGazeChangeAfterOneSecondAndFirstBlinkAfterThree)
{
    struct Case
    {
        float dt;
        int earliestGaze, latestGaze, earliestBlink, latestBlink;
    };
    // 1/30 s is not exact in binary: the timers run out on the tick at or just after the mark.
    const Case cases[] = {{tick, 30, 31, 90, 91}, {0.25f, 4, 4, 12, 12}, {0.125f, 8, 8, 24, 24}};
    for (const auto& c : cases)
    {
        // The same seed for every step length, so only the timing differs between cases.
        DemonEyes eyes(5);
        int gazeTick = 0;
        int blinkTick = 0;
        for (int i = 1; i <= 200 && (gazeTick == 0 || blinkTick == 0); ++i)
        {
            const float gazeTimerBefore = eyes.gazeTimer;
            const float blinkTimerBefore = eyes.blinkTimer;
            eyes.update(0.0f, c.dt);
            // A timer that ran out is rewound instead of counting down (at a quarter second a
            // blink is over within the very step that starts it).
            if (gazeTick == 0 && eyes.gazeTimer != gazeTimerBefore - c.dt)
                gazeTick = i;
            // Exact float equality works because an untouched timer is decremented by the same dt
            // in float arithmetic.
            if (blinkTick == 0 && eyes.blinkTimer != blinkTimerBefore - c.dt)
                blinkTick = i;
            if (blinkTick == 0)
            {
                EXPECT_LT(eyes.blinkPhase, 0.0f);
            }
            if (gazeTick == 0)
            {
                EXPECT_EQ(eyes.targetGazeX, 0.0f);
                EXPECT_EQ(eyes.gazeX, 0.0f);
            }
        }
        // With a quarter-second step, one second is 4 ticks and three seconds are 12; with an
        // eighth it is 8 and 24.
        EXPECT_GE(gazeTick, c.earliestGaze) << "dt " << c.dt;
        EXPECT_LE(gazeTick, c.latestGaze) << "dt " << c.dt;
        EXPECT_GE(blinkTick, c.earliestBlink) << "dt " << c.dt;
        EXPECT_LE(blinkTick, c.latestBlink) << "dt " << c.dt;
    }
}

TEST(DemonEyes, GazeTargetsStayInRangeAndTheGazeFollows)
{
    float minX = 1.0f, maxX = -1.0f, minY = 1.0f, maxY = -1.0f;
    // Three seeds, each run for 30 × 600 ticks, that is ten simulated minutes.
    for (const std::int64_t seed : {6, 7, 8})
    {
        DemonEyes eyes(seed);
        for (int i = 0; i < 30 * 600; ++i)
        {
            const float targetBefore = eyes.targetGazeX;
            const float gazeBefore = eyes.gazeX;
            eyes.update(0.2f, tick);
            ASSERT_LE(std::abs(eyes.targetGazeX), 0.9f);
            ASSERT_LE(std::abs(eyes.targetGazeY), 0.35f);
            ASSERT_LE(std::abs(eyes.gazeX), 0.9f);
            ASSERT_LE(std::abs(eyes.gazeY), 0.35f);
            ASSERT_GE(eyes.gazeTimer, 0.0f);
            ASSERT_LE(eyes.gazeTimer, 3.8f);
            // While the target stays put, the gaze eases 30 % of the remaining way each tick. From
            // 0 towards 0.5 it moves to 0.15.
            if (eyes.targetGazeX == targetBefore)
            {
                ASSERT_NEAR(eyes.gazeX - gazeBefore, (eyes.targetGazeX - gazeBefore) * 0.3f, 1e-6f);
            }
            minX = std::min(minX, eyes.targetGazeX);
            maxX = std::max(maxX, eyes.targetGazeX);
            minY = std::min(minY, eyes.targetGazeY);
            maxY = std::max(maxY, eyes.targetGazeY);
        }
    }
    // Ten minutes of glances use nearly the whole range.
    EXPECT_LT(minX, -0.8f);
    EXPECT_GT(maxX, 0.8f);
    EXPECT_LT(minY, -0.3f);
    EXPECT_GT(maxY, 0.3f);
}

TEST(DemonEyes, BlinksComeSingleOrAsAQuickDoubleBlink)
{
    DemonEyes eyes(9);
    std::vector<float> gaps;
    // A negative end time means no blink has ended yet, so the first blink records no gap.
    float lastEnd = -1.0f;
    float time = 0.0f;
    bool wasBlinking = false;
    for (int i = 0; i < 30 * 1800; ++i)
    {
        eyes.update(0.0f, tick);
        time += tick;
        const bool blinking = eyes.blinkPhase >= 0.0f;
        // A gap runs from the end of one blink to the start of the next.
        if (blinking && !wasBlinking && lastEnd >= 0.0f)
            gaps.push_back(time - lastEnd);
        if (!blinking && wasBlinking)
            lastEnd = time;
        wasBlinking = blinking;
    }
    ASSERT_GT(gaps.size(), 300u);

    int doubles = 0;
    for (const float gap : gaps)
    {
        // A quick gap is 0.25 s within 1.5 ticks (0.05 s); a normal gap lies between 2.5 and 7.5
        // s, with the same slack.
        const bool quick = std::abs(gap - 0.25f) < 1.5f * tick;
        const bool normal = gap > 2.5f - 1.5f * tick && gap < 7.5f + 1.5f * tick;
        EXPECT_TRUE(quick || normal) << "gap " << gap;
        doubles += quick ? 1 : 0;
    }
    // About one gap in five should be a double blink; the bounds allow 12 % to 28 %.
    const float share = static_cast<float>(doubles) / static_cast<float>(gaps.size());
    EXPECT_GT(share, 0.12f);
    EXPECT_LT(share, 0.28f);
}

TEST(DemonEyes, ALevelThatIsNotANumberCountsAsSilence)
{
    DemonEyes eyes(10);
    // Four seconds of NaN must settle like silence without turning the brightness into NaN.
    run(eyes, std::numeric_limits<float>::quiet_NaN(), 120);
    EXPECT_NEAR(eyes.glow, 0.25f, 1e-3f);
    EXPECT_TRUE(std::isfinite(eyes.brightness));
    // A negative level also counts as silence, and the heat ends at exactly 0.
    run(eyes, -1.0f, 30);
    EXPECT_NEAR(eyes.glow, 0.25f, 1e-3f);
    EXPECT_EQ(eyes.hot, 0.0f);
    // A full-scale level afterwards still drives the glow up, so the NaN left no lasting trace in
    // the state.
    run(eyes, 1.0f, 60);
    EXPECT_GT(eyes.glow, 0.99f);
}

TEST(DemonEyes, PaintsTwoGlowingEyesAndNothingInTheCorners)
{
    for (const float level : {0.0f, 0.8f})
    {
        DemonEyes eyes(12);
        run(eyes, level, 20);
        // Forces an open eye between blinks, whatever the last tick did.
        eyes.blinkPhase = -1.0f;
        eyes.brightness = eyes.glow * 0.38f + 0.62f;
        const auto image = render(eyes);

        // Each 51 x 17 box around an eye centre must hold more than 150 glowing pixels.
        EXPECT_GT(countGlowing(image, around(leftEye, 25, 8)), 150) << "level " << level;
        EXPECT_GT(countGlowing(image, around(rightEye, 25, 8)), 150) << "level " << level;
        // Each half of the picture glows around its eye's centre, (67.31, 60.1) and
        // (186.69, 60.1).
        const auto left = glowCentre(image, {0, 0, 127, 96});
        const auto right = glowCentre(image, {127, 0, 127, 96});
        EXPECT_NEAR(left.x, 67.31f, 5.0f) << "level " << level;
        EXPECT_NEAR(left.y, 60.1f, 5.0f) << "level " << level;
        EXPECT_NEAR(right.x, 186.69f, 5.0f) << "level " << level;
        EXPECT_NEAR(right.y, 60.1f, 5.0f) << "level " << level;
        // 9 x 9 boxes, four pixels in from each corner, must be fully transparent.
        for (const auto corner : {juce::Point<int>{4, 4}, juce::Point<int>{249, 4},
                                  juce::Point<int>{4, 91}, juce::Point<int>{249, 91}})
            EXPECT_EQ(countVisible(image, around(corner, 4, 4)), 0)
                << "level " << level << " corner " << corner.toString();
    }
}

TEST(DemonEyes, TheFibresHoldStillAndDifferBetweenTheEyes)
{
    DemonEyes first(13);
    DemonEyes second(14);
    // The second eyes get another seed and 50 ticks of history before every drawn field is
    // overwritten. Equal pictures then show the fibres depend on neither.
    run(second, 0.3f, 50);
    for (auto* eyes : {&first, &second})
    {
        eyes->glow = 0.6f;
        eyes->brightness = 0.9f;
        eyes->blinkPhase = -1.0f;
        eyes->gazeX = eyes->gazeY = 0.0f;
        eyes->hot = 0.0f;
        eyes->jitter = 0.0f;
    }
    const auto image = render(first);
    EXPECT_TRUE(pixelprobe::sameImage(image, render(first)));
    // Another generator with another history draws the same fibres for the same state.
    EXPECT_TRUE(pixelprobe::sameImage(image, render(second)));

    // Looking straight ahead the picture is symmetric but for the fibres of the two irises.
    int asymmetric = 0;
    // Each pixel in the left half is compared with its mirror column. A red difference above 24
    // marks the fibres.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth() / 2; ++x)
        {
            const auto a = image.getPixelAt(x, y);
            const auto b = image.getPixelAt(image.getWidth() - 1 - x, y);
            asymmetric += std::abs(a.getRed() - b.getRed()) > 24 ? 1 : 0;
        }
    EXPECT_GT(asymmetric, 20);
}

TEST(DemonEyes, AClosedEyeStillShowsASlit)
{
    DemonEyes eyes(15);
    eyes.blinkPhase = -1.0f;
    const auto open = render(eyes);
    // Zero brightness is the fully shut step of a blink.
    eyes.brightness = 0.0f;
    const auto closed = render(eyes);

    for (const auto centre : {leftEye, rightEye})
    {
        const int openCount = countGlowing(open, around(centre, 40, 20));
        const int closedCount = countGlowing(closed, around(centre, 40, 20));
        EXPECT_GT(closedCount, 10) << centre.toString();
        // The slit glows, but with less than a third of the open eye's glowing pixels.
        EXPECT_LT(closedCount, openCount / 3) << centre.toString();
    }
}
