// The lo-fi stage driven on its own, the way process() drives it: quantisation, hold clock,
// band limits, its own delay, and the hiss and crackle section.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
// Drives the lo-fi stage per block the way process() does: set both smoother targets, call
// beginStageBlocks, then process each sample in place. The signals are taken by value, so the
// returned pair is the processed copy and the caller's input is left as it was.
StereoSignal runLofi(VoiceEngine& e, Signal left, Signal right, int block = 256)
{
    const int n = static_cast<int>(left.size());
    for (int start = 0; start < n; start += block)
    {
        e.lofi.amountSmoother.setTarget(e.params.lofi);
        e.lofi.noiseSmoother.setTarget(e.params.lofiNoise);
        e.beginStageBlocks();
        for (int j = start; j < std::min(n, start + block); ++j)
            e.lofi.process(left[static_cast<size_t>(j)], right[static_cast<size_t>(j)], e.random);
    }
    return {left, right};
}

// Quantisation steps per unit for amount p are 2^(15 - 9.5 p^1.3). p = 1 gives 2^5.5 ≈ 45.25, and
// p = 0.5 gives 2^(15 - 3.86) ≈ 2260.
double stepsPerUnit(double p)
{
    return std::exp2(15.0 - 9.5 * std::pow(p, 1.3));
}

Signal slice(const Signal& x, int begin, int end = -1)
{
    // A negative end means up to the end of the signal.
    return Signal(x.begin() + begin, end < 0 ? x.end() : x.begin() + end);
}

// Distances between the samples at which the output changes value. The fully wet blend
// leaves a rounding-level trace of the input, far below any quantisation step.
std::set<int> changeIntervals(const Signal& x, int begin)
{
    // The set keeps each distinct gap once, so a test can ask for the smallest gap and whether a
    // given gap ever occurred.
    std::set<int> intervals;
    int last = -1;
    for (int i = begin + 1; i < static_cast<int>(x.size()); ++i)
        if (std::fabs(x[size_t(i)] - x[size_t(i - 1)]) > 1e-5f)
        {
            if (last >= 0)
                intervals.insert(i - last);
            last = i;
        }
    return intervals;
}
} // namespace

TEST(Lofi, QuantisesToTheStepsOfTheAmount)
{
    const double rate = 48000;
    EXPECT_NEAR(stepsPerUnit(1.0), 45.25, 0.01);
    EXPECT_NEAR(stepsPerUnit(0.5), 2260, 5);
    for (const float p : {1.0f, 0.7f, 0.5f, 0.3f})
    {
        auto e = makeEngine(rate, {{"lofi", p}});
        const Signal tone = sine(700, rate, 9600, 0.4f);
        const auto out = runLofi(*e, tone, tone);
        const double s = stepsPerUnit(p);
        EXPECT_NEAR(e->lofi.quantSteps, s, s * 1e-5) << p;
        std::set<long> levels;
        for (int i = 2000; i < 9600; ++i)
        {
            // From sample 2000 on, every output sample times the step count must lie within 2e-3
            // of a whole number.
            const double scaled = out.left[size_t(i)] * s;
            ASSERT_NEAR(scaled, std::round(scaled), 2e-3) << p << " " << i;
            levels.insert(std::lround(scaled));
        }
        // A real waveform on the staircase, not a constant.
        EXPECT_GT(levels.size(), 20u) << p;
    }
}

TEST(Lofi, HoldClockFollowsTheCrush)
{
    // Full crush holds for sr / 6500 samples, the counter keeping the fraction: ticks 7 or 8
    // samples apart at 48 kHz (14 or 15 at 96 kHz). Up to an amount of 0.3 it holds nothing.
    struct Case
    {
        double rate;
        float p;
        int shortTick; // 0: a new value every sample
    };
    // At 48 kHz the hold lasts 48000 / 6500 ≈ 7.38 samples, so the smallest gap is 7 and a gap of
    // 8 also occurs. At 96 kHz the hold is 14.77, giving 14 and 15.
    for (const Case c :
         {Case{48000, 1.0f, 7}, Case{96000, 1.0f, 14}, Case{48000, 0.3f, 0}, Case{48000, 0.2f, 0}})
    {
        auto e = makeEngine(c.rate, {{"lofi", c.p}});
        const Signal tone = sine(1500, c.rate, 24000, 0.5f);
        const auto out = runLofi(*e, tone, tone);
        const auto intervals = changeIntervals(out.left, 1000);
        ASSERT_FALSE(intervals.empty());
        if (c.shortTick == 0)
        {
            // Without hold, a 1500 Hz tone changes value every sample, so the smallest gap is 1.
            EXPECT_EQ(*intervals.begin(), 1) << c.rate << " " << c.p;
            continue;
        }
        const int t = c.shortTick;
        EXPECT_EQ(*intervals.begin(), t) << c.rate;
        EXPECT_EQ(intervals.count(t + 1), 1u) << c.rate;
        // Changes only ever fall on ticks: nothing between one and two tick spacings.
        for (int d = t + 2; d < 2 * t; ++d)
            EXPECT_EQ(intervals.count(d), 0u) << c.rate << " " << d;
        EXPECT_NEAR(e->lofi.holdPeriod, c.rate / 6500.0, 1e-4) << c.rate;
    }
}

TEST(Lofi, BandNarrowsAsTheAmountRises)
{
    const double rate = 48000;
    auto level = [&](float p, double hz)
    {
        auto e = makeEngine(rate, {{"lofi", p}});
        const Signal tone = sine(hz, rate, 14400, 0.1f);
        const auto out = runLofi(*e, tone, tone);
        // Returns the stage's gain in dB at one frequency, measured from sample 4800 on against
        // the same span of the input tone.
        return toDb(rms(out.left, 4800, 14400) / rms(tone, 4800, 14400));
    };
    // Full amount: 340 Hz to 2600 Hz.
    const double mid = level(1.0f, 1000);
    EXPECT_NEAR(mid, toDb(1.6), 2.0); // the make-up level of the crush section
    // 60 Hz lies below the 340 Hz edge and must sit 20 dB under the mid level; 8 kHz lies above
    // 2600 Hz and must sit 12 dB under it.
    EXPECT_LT(level(1.0f, 60) - mid, -20.0);
    EXPECT_LT(level(1.0f, 8000) - mid, -12.0);
    // A quarter (already fully wet): about 41 Hz to 11.6 kHz.
    const double quarterMid = level(0.25f, 1000);
    // At a quarter amount, both 60 Hz and 8 kHz fall inside the wider band and stay within 3 dB of
    // the 1 kHz level.
    EXPECT_NEAR(level(0.25f, 60) - quarterMid, 0.0, 3.0);
    EXPECT_NEAR(level(0.25f, 8000) - quarterMid, 0.0, 3.0);
}

TEST(Lofi, AddsItsWanderingDelay)
{
    const double rate = 48000;
    const float p = 0.3f;
    auto e = makeEngine(rate, {{"lofi", p}});
    const int at = 100;
    const auto out = runLofi(*e, impulse(4800, at), impulse(4800, at));
    // 4 ms, wandering by at most (1.8 + 0.25) ms times the amount.
    const int earliest = at + static_cast<int>((0.004 - 0.00205 * p) * rate) - 1;
    // Output must be silent before the impulse, and from one sample after it up to the earliest
    // delayed arrival; the impulse sample itself is not checked.
    EXPECT_EQ(peak(out.left, 0, at), 0.0);
    EXPECT_EQ(peak(out.left, at + 1, earliest), 0.0);
    int loudest = earliest;
    for (int i = earliest; i < 4800; ++i)
        if (std::fabs(out.left[size_t(i)]) > std::fabs(out.left[size_t(loudest)]))
            loudest = i;
    EXPECT_LT(loudest, at + static_cast<int>((0.004 + 0.00205 * p) * rate) + 20);
}

TEST(Lofi, HissAndCrackleOnSilence)
{
    const double rate = 48000;
    const int n = 480000;
    // Variance of a 5 kHz one-pole low-pass of uniform noise in [-1, 1).
    const double pole = std::exp(-2.0 * M_PI * 5000.0 / rate);
    const double hissRms = std::sqrt((1.0 / 3.0) * (1.0 - pole) / (1.0 + pole));
    for (const float x : {1.0f, 0.5f})
    {
        auto e = makeEngine(rate, {{"lofiNoise", x}});
        const auto out = runLofi(*e, silence(n), silence(n));
        // A crackle onset is a sample above 0.03 x whose predecessor was at or below that level,
        // so each crackle counts once.
        const double threshold = 0.03 * x;
        int crackles = 0, positive = 0;
        std::vector<bool> nearCrackle(size_t(n), false);
        for (int i = 1; i < n; ++i)
        {
            const float l = out.left[size_t(i)];
            // The right channel carries 0.9 of the left's crackle and hiss plus its own hiss.
            ASSERT_LE(std::fabs(out.right[size_t(i)] - 0.9f * l), 0.002f * x + 1e-6f) << i;
            if (std::fabs(l) > threshold && std::fabs(out.left[size_t(i - 1)]) <= threshold)
            {
                ++crackles;
                positive += l > 0.0f;
                // An onset's size must lie between 0.25 x × 0.3 × 0.8 and 0.25 x × 0.8 × 0.8,
                // widened by 0.012 x for hiss: 0.048 to 0.172 at x = 1.
                EXPECT_GT(std::fabs(l), 0.25 * x * 0.3 * 0.8 - 0.012 * x) << i;
                EXPECT_LT(std::fabs(l), 0.25 * x * 0.8 * 0.8 + 0.012 * x) << i;
                // The 40 samples from each onset are left out of the hiss measurement below.
                for (int k = i; k < std::min(n, i + 40); ++k)
                    nearCrackle[size_t(k)] = true;
            }
        }
        // A crackle starts with probability 0.00025 x per sample: 12 x per second.
        const double expected = 0.00025 * x * n;
        EXPECT_GT(crackles, 0.7 * expected) << x;
        EXPECT_LT(crackles, 1.3 * expected) << x;
        // Crackle sign is random, so between a quarter and three quarters of onsets must be
        // positive.
        EXPECT_GT(positive, crackles / 4) << x;
        EXPECT_LT(positive, crackles * 3 / 4) << x;

        double sumL = 0.0, sumR = 0.0;
        int count = 0;
        for (int i = 1000; i < n; ++i)
            if (!nearCrackle[size_t(i)])
            {
                sumL += double(out.left[size_t(i)]) * out.left[size_t(i)];
                sumR += double(out.right[size_t(i)]) * out.right[size_t(i)];
                ++count;
            }
        // Left hiss must be 0.012 x times the filtered-noise RMS, about 0.0039 at x = 1, and right
        // hiss 0.0128 x times it, each within 5 %.
        EXPECT_NEAR(std::sqrt(sumL / count), 0.012 * x * hissRms, 0.05 * 0.012 * x * hissRms);
        EXPECT_NEAR(std::sqrt(sumR / count), 0.0128 * x * hissRms, 0.05 * 0.0128 * x * hissRms);
    }
}

TEST(Lofi, NoiseAloneIsAddedToAnUntouchedSignal)
{
    const double rate = 48000;
    const Signal tone = sine(440, rate, 24000, 0.5f);
    // Two fresh engines draw the same random sequence, so the noise in both runs matches sample
    // for sample.
    auto withTone = makeEngine(rate, {{"lofiNoise", 1}});
    auto withSilence = makeEngine(rate, {{"lofiNoise", 1}});
    const auto a = runLofi(*withTone, tone, tone);
    const auto b = runLofi(*withSilence, silence(24000), silence(24000));
    for (int i = 0; i < 24000; ++i)
    {
        // The output minus the tone equals the silent run's output within 1e-6. With lofi at 0,
        // the noise is therefore purely added and does not depend on the signal.
        ASSERT_NEAR(a.left[size_t(i)] - tone[size_t(i)], b.left[size_t(i)], 1e-6f) << i;
        ASSERT_NEAR(a.right[size_t(i)] - tone[size_t(i)], b.right[size_t(i)], 1e-6f) << i;
    }
    EXPECT_GT(rms(b.left), 0.002);
}

TEST(Lofi, OffPassesTheSignalAndDrawsNothing)
{
    const double rate = 48000;
    auto e = makeEngine(rate, {{"lofi", 0}, {"lofiNoise", 0}});
    // The generator state is checked after the run: with both amounts at 0, the stage must not
    // advance the engine's generator.
    const uint32_t before = e->random.state;
    const Signal left = sine(440, rate, 4800, 0.5f);
    const Signal right = whiteNoise(4800, 0.5f, 4);
    const auto out = runLofi(*e, left, right);
    // Exact equality: at zero amounts the signal passes bit for bit.
    EXPECT_EQ(out.left, left);
    EXPECT_EQ(out.right, right);
    EXPECT_EQ(e->random.state, before);
}

TEST(Lofi, SilenceStaysSilentAtFullAmount)
{
    auto e = makeEngine(48000, {{"lofi", 1}});
    const auto out = runLofi(*e, silence(9600), silence(9600));
    // Quantising silence must give exactly 0, with no offset and no hiss while lofiNoise is 0.
    EXPECT_EQ(peak(out.left), 0.0);
    EXPECT_EQ(peak(out.right), 0.0);
}

TEST(Lofi, RecoversFromNonFiniteInput)
{
    const double rate = 48000;
    const int n = 24000;
    const Signal tone = sine(600, rate, n, 0.3f);
    Signal garbage = tone;
    // Besides NaN and infinities, the burst includes 1e30 and 3e38, which are finite but huge.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, 3e38f};
    for (int i = 2000; i < 2500; ++i)
        garbage[size_t(i)] = bad[i % 5];
    auto clean = makeEngine(rate, {{"lofi", 0.7f}, {"lofiNoise", 0.3f}});
    auto hit = makeEngine(rate, {{"lofi", 0.7f}, {"lofiNoise", 0.3f}});
    const auto reference = runLofi(*clean, tone, tone);
    const auto out = runLofi(*hit, garbage, garbage);
    EXPECT_TRUE(allFinite(slice(out.left, 2500)));
    EXPECT_TRUE(allFinite(slice(out.right, 2500)));
    // The sum is finite only if all four filter state values are finite.
    EXPECT_TRUE(std::isfinite(hit->lofi.highPassLeft.ic1eq + hit->lofi.highPassLeft.ic2eq +
                              hit->lofi.lowPassRight.ic1eq + hit->lofi.lowPassRight.ic2eq));
    // Long after the burst, the RMS must come within 2 % of the clean twin's.
    EXPECT_NEAR(rms(out.left, 12000, n), rms(reference.left, 12000, n),
                0.02 * rms(reference.left, 12000, n));
}
