/*
 * Unit tests for the DSP blocks: the xorshift generator, the power-of-two ring buffer with
 * fractional delayed reads, the state-variable filter, the one-pole smoother and filter, the
 * envelope follower and the random LFO. Each test builds a block directly, sets or reads its
 * public fields, and compares its output with values recomputed inline or with a second generator
 * given the same seed. The filter response test runs sineGain, which feeds the filter a sine and
 * returns the ratio of output RMS to input RMS.
 */
#include "DspBlocks.h"

#include <gtest/gtest.h>

#include "Watchdog.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace morthwick;
using morthwick::test::Watchdog;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Steady-state gain of one filter output for a sine at frequency hz.
template <typename Tick> double sineGain(double hz, double rate, Tick tick)
{
    // One second of samples (48000 at 48 kHz). Only the second half is measured, so the filter's
    // start-up transient has died away.
    const int n = static_cast<int>(rate);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = static_cast<float>(std::sin(2.0 * pi * hz * i / rate));
        const float y = tick(x);
        if (i >= n / 2)
        {
            inEnergy += static_cast<double>(x) * x;
            outEnergy += static_cast<double>(y) * y;
        }
    }
    // Both sums cover the same number of samples, so the square root of their ratio is the RMS
    // amplitude gain.
    return std::sqrt(outEnergy / inEnergy);
}
} // namespace

TEST(XorShift32, SequenceFromOneAndRanges)
{
    XorShift32 generator{1u};
    // The first value from seed 1 is fixed exactly, and it must equal the stored state, so next()
    // returns the new state itself.
    EXPECT_EQ(generator.next(), 270369u);
    EXPECT_EQ(generator.state, 270369u);

    // Unit draws are the top 24 bits of the next state, bipolar draws twice that minus one.
    XorShift32 a{0xDEADBEEFu}, b{0xDEADBEEFu};
    float minUnit = 1.0f, maxUnit = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const uint32_t raw = a.next();
        const float unit = b.nextUnit();
        ASSERT_EQ(unit, static_cast<float>(raw >> 8) / 16777216.0f);
        minUnit = std::fmin(minUnit, unit);
        maxUnit = std::fmax(maxUnit, unit);
        // A xorshift state that starts non-zero must never reach zero, or every later draw would
        // be zero.
        ASSERT_NE(a.state, 0u);
    }
    EXPECT_GE(minUnit, 0.0f);
    EXPECT_LT(maxUnit, 1.0f);
    // Over 100000 draws the extremes must come within 0.001 of both ends, which catches a range
    // that is scaled or offset.
    EXPECT_LT(minUnit, 0.001f);
    EXPECT_GT(maxUnit, 0.999f);

    XorShift32 c{42u}, d{42u};
    for (int i = 0; i < 1000; ++i)
    {
        const float bipolar = c.nextBipolar();
        ASSERT_EQ(bipolar, 2.0f * d.nextUnit() - 1.0f);
        ASSERT_GE(bipolar, -1.0f);
        ASSERT_LT(bipolar, 1.0f);
    }
}

TEST(RingBuffer, SizesArePowersOfTwo)
{
    struct Case
    {
        int minLength;
        int size;
    };
    // Lengths round up to the next power of two: 2060 gives 4096, 4096 stays, and 4097 gives 8192.
    // Zero and negative lengths get one slot with mask 0.
    for (const Case c : {Case{2060, 4096}, Case{4096, 4096}, Case{4097, 8192}, Case{1, 1},
                         Case{0, 1}, Case{-5, 1}, Case{3, 4}})
    {
        RingBuffer ring;
        ring.prepare(c.minLength);
        EXPECT_EQ(static_cast<int>(ring.buffer.size()), c.size) << c.minLength;
        EXPECT_EQ(ring.mask, c.size - 1) << c.minLength;
        EXPECT_EQ(ring.writePos, 0) << c.minLength;
    }
}

// The doubling stops at the longest line instead of overflowing (it used to wrap to zero and
// loop for ever); the watchdog ends the program if it still hangs.
TEST(RingBuffer, LengthsBeyondTheLongestLineGetIt)
{
    const Watchdog watchdog("sizing ring buffers beyond the longest line");
    // kMaxLength itself, one past it, 2^30+1 and the int maximum must all clamp to kMaxLength
    // rather than keep doubling.
    for (const int minLength : {RingBuffer::kMaxLength, RingBuffer::kMaxLength + 1, (1 << 30) + 1,
                                std::numeric_limits<int>::max()})
    {
        RingBuffer ring;
        ring.prepare(minLength);
        EXPECT_EQ(static_cast<int>(ring.buffer.size()), RingBuffer::kMaxLength) << minLength;
        EXPECT_EQ(ring.mask, RingBuffer::kMaxLength - 1) << minLength;
    }
}

TEST(RingBuffer, PrepareClearsAndResets)
{
    RingBuffer ring;
    ring.prepare(8);
    for (int i = 0; i < 5; ++i)
        ring.write(1.0f + static_cast<float>(i));
    // Preparing again after five writes must zero every slot and the write position, even though
    // the size changes.
    ring.prepare(16);
    EXPECT_EQ(ring.writePos, 0);
    for (float v : ring.buffer)
        EXPECT_EQ(v, 0.0f);
}

TEST(RingBuffer, ReadDelayedCountsFromTheNextSlot)
{
    RingBuffer ring;
    ring.prepare(16);
    // Write past the end so the reads wrap around, negative indices included.
    for (int i = 0; i < 37; ++i)
    {
        const float x = static_cast<float>(i * i);
        ring.write(x);
        // A delay of 1 returns the sample just written, so delay d reaches the sample written d-1
        // writes ago.
        ASSERT_EQ(ring.readDelayed(1.0f), x) << i;
        if (i >= 1)
        {
            // A fractional delay interpolates linearly; 1.5 lies halfway between the newest sample
            // and the one before it.
            ASSERT_FLOAT_EQ(ring.readDelayed(1.5f),
                            0.5f * (x + static_cast<float>((i - 1) * (i - 1))));
        }
        if (i >= 10)
        {
            ASSERT_EQ(ring.readDelayed(11.0f), static_cast<float>((i - 10) * (i - 10)));
        }
        if (i >= 3)
        {
            // A delay of 3.25 lies a quarter of the way from sample i-2 toward the older sample
            // i-3. At i=5 that is 9 + 0.25*(4-9) = 7.75.
            ASSERT_FLOAT_EQ(ring.readDelayed(3.25f),
                            static_cast<float>((i - 2) * (i - 2)) +
                                0.25f * static_cast<float>((i - 3) * (i - 3) - (i - 2) * (i - 2)));
        }
    }
    // The full length reaches the oldest sample still held.
    EXPECT_EQ(ring.readDelayed(16.0f), static_cast<float>(21 * 21));
}

TEST(StateVariableFilter, SetupClampsCutoffAndQ)
{
    struct Case
    {
        float cutoff;
        float q;
        float effectiveCutoff;
        float k;
    };
    const double rate = 48000.0;
    // At this rate the cut-off clamps to [10, 21600] Hz, including the negative input. Q clamps to
    // at least 0.3, so 0.1 gives k = 1/0.3, and k = 1/Q otherwise.
    for (const Case c :
         {Case{5.0f, 0.7f, 10.0f, 1.0f / 0.7f}, Case{30000.0f, 0.7f, 21600.0f, 1.0f / 0.7f},
          Case{1000.0f, 0.1f, 1000.0f, 1.0f / 0.3f}, Case{-100.0f, 2.0f, 10.0f, 0.5f},
          Case{21600.0f, 0.3f, 21600.0f, 1.0f / 0.3f}})
    {
        StateVariableFilter svf;
        // Non-zero states show that setup changes only the coefficients.
        svf.ic1eq = 0.25f;
        svf.ic2eq = -0.5f;
        const float g = svf.setup(rate, c.cutoff, c.q);
        // g = tan(pi*fc/rate). For 1000 Hz at 48 kHz that is tan(0.06545), about 0.0655.
        const float expectedG = std::tan(c.effectiveCutoff * 3.14159274f / 48000.0f);
        EXPECT_FLOAT_EQ(g, expectedG) << c.cutoff;
        EXPECT_FLOAT_EQ(svf.g, expectedG) << c.cutoff;
        EXPECT_FLOAT_EQ(svf.k, c.k) << c.cutoff;
        EXPECT_FLOAT_EQ(svf.a1, 1.0f / (1.0f + expectedG * (expectedG + c.k))) << c.cutoff;
        EXPECT_FLOAT_EQ(svf.a2, svf.a1 * expectedG);
        EXPECT_FLOAT_EQ(svf.a3, svf.a2 * expectedG);
        // The integrator states are left alone.
        EXPECT_EQ(svf.ic1eq, 0.25f);
        EXPECT_EQ(svf.ic2eq, -0.5f);
    }
}

TEST(StateVariableFilter, OneTickGivesAllThreeOutputs)
{
    StateVariableFilter svf;
    svf.setup(48000.0, 1000.0f, 0.7f);
    const auto silent = svf.tick(0.0f);
    EXPECT_EQ(silent.low, 0.0f);
    EXPECT_EQ(silent.band, 0.0f);
    EXPECT_EQ(silent.high, 0.0f);
    EXPECT_EQ(svf.ic1eq, 0.0f);
    EXPECT_EQ(svf.ic2eq, 0.0f);

    // The copies share the coefficients and the zero state, so each single-output call must match
    // its field of tick() bit for bit.
    StateVariableFilter lowCopy = svf, bandCopy = svf, highCopy = svf;
    for (int i = 0; i < 50; ++i)
    {
        // A sine with a unit impulse added at sample 7.
        const float x = std::sin(0.3f * static_cast<float>(i)) + (i == 7 ? 1.0f : 0.0f);
        const auto out = svf.tick(x);
        ASSERT_EQ(lowCopy.processLowPass(x), out.low);
        ASSERT_EQ(bandCopy.processBandPass(x), out.band);
        ASSERT_EQ(highCopy.processHighPass(x), out.high);
        // Low plus k times band plus high rebuilds the input, an identity that this filter form
        // keeps on every sample.
        ASSERT_NEAR(out.low + svf.k * out.band + out.high, x, 1e-6f);
    }
    svf.reset();
    EXPECT_EQ(svf.ic1eq, 0.0f);
    EXPECT_EQ(svf.ic2eq, 0.0f);
}

TEST(StateVariableFilter, ResponsesMatchTheirNames)
{
    const double rate = 48000.0;
    // Output 0 is low-pass, 1 band-pass and 2 high-pass. Each measurement uses a fresh filter at
    // 1000 Hz with Q near 0.7071.
    const auto gain = [rate](double hz, int output)
    {
        StateVariableFilter svf;
        svf.setup(rate, 1000.0f, 0.7071f);
        return sineGain(hz, rate,
                        [&svf, output](float x)
                        {
                            const auto o = svf.tick(x);
                            return output == 0 ? o.low : output == 1 ? o.band : o.high;
                        });
    };
    EXPECT_NEAR(gain(50.0, 0), 1.0, 0.01);
    EXPECT_LT(gain(10000.0, 0), 0.02);
    // With this Q the low-pass is down to about 0.7071 at the cut-off.
    EXPECT_NEAR(gain(1000.0, 0), 0.7071, 0.01);
    EXPECT_NEAR(gain(20000.0, 2), 1.0, 0.01);
    EXPECT_LT(gain(100.0, 2), 0.02);
    // Band-pass peak at the cut-off is 1/k.
    EXPECT_NEAR(gain(1000.0, 1) * (1.0 / 0.7071), 1.0, 0.02);
    EXPECT_LT(gain(50.0, 1), 0.1);
}

TEST(OnePoleSmoother, TimeConstant)
{
    OnePoleSmoother smoother;
    // Before setTime the coefficient defaults to 0.001.
    EXPECT_FLOAT_EQ(smoother.coeff, 0.001f);
    smoother.setTime(48000.0, 30.0f);
    // 30 ms at 48 kHz is 1440 samples, and 1 - exp(-1/1440) is about 0.000694.
    EXPECT_NEAR(smoother.coeff, 1.0 - std::exp(-1.0 / 1440.0), 1e-7);
    EXPECT_NEAR(smoother.coeff, 0.000694, 1e-6);

    smoother.snap(2.0f);
    EXPECT_EQ(smoother.current, 2.0f);
    EXPECT_EQ(smoother.target, 2.0f);
    EXPECT_EQ(smoother.next(), 2.0f);
    smoother.setTarget(1.0f);
    float v = 0.0f;
    for (int i = 0; i < 1440; ++i)
        v = smoother.next();
    // After one time constant, 1/e of the distance is left.
    EXPECT_NEAR(v, 1.0f + std::exp(-1.0f), 1e-3f);
}

TEST(OnePoleFilter, PoleAndResponse)
{
    OnePoleFilter filter;
    filter.setCutoff(48000.0, 1000.0f);
    // pole = exp(-2*pi*1000/48000), about 0.877.
    EXPECT_FLOAT_EQ(filter.pole, std::exp(-2.0f * 3.14159274f * 1000.0f / 48000.0f));
    float y = 0.0f;
    for (int i = 0; i < 2000; ++i)
        y = filter.processLowPass(0.75f);
    // A constant input settles to itself, so the low-pass has unity gain at DC, and the state
    // holds the last output.
    EXPECT_NEAR(y, 0.75f, 1e-5f);
    EXPECT_EQ(filter.state, y);
}

TEST(EnvelopeFollower, AttackAndRelease)
{
    // The value starts at 0. The first step moves halfway toward |-1|, giving 0.5, and the next
    // moves a tenth of the way toward 0, giving 0.45.
    EnvelopeFollower follower{0.0f, 0.5f, 0.1f};
    EXPECT_FLOAT_EQ(follower.next(-1.0f), 0.5f); // rises with attack on |x|
    EXPECT_FLOAT_EQ(follower.next(0.0f), 0.45f); // falls with release
    EXPECT_FLOAT_EQ(follower.value, 0.45f);
}

TEST(RandomLfo, PeriodAndTargets)
{
    struct Case
    {
        float rate;
        double sampleRate;
        int period;
    };
    // The period is sampleRate/rate samples: 10 Hz at 48 kHz gives 4800 and 7 Hz at 44.1 kHz gives
    // 6300. Zero or negative rates give 4800000, the period of 0.01 Hz. Rates at or above the
    // sample rate floor at one sample.
    for (const Case c :
         {Case{0.0f, 48000.0, 4800000}, Case{-3.0f, 48000.0, 4800000}, Case{10.0f, 48000.0, 4800},
          Case{7.0f, 44100.0, 6300}, Case{48000.0f, 48000.0, 1}, Case{1e6f, 48000.0, 1}})
    {
        RandomLfo lfo;
        lfo.prepare(123u, c.rate, c.sampleRate);
        EXPECT_EQ(lfo.period, c.period) << c.rate;
        EXPECT_FLOAT_EQ(lfo.coeff, 1.0f - std::exp(-1.0f / static_cast<float>(c.period))) << c.rate;
        EXPECT_EQ(lfo.state, 123u);
    }

    RandomLfo zeroSeed;
    zeroSeed.prepare(0u, 1.0f, 48000.0);
    // A zero seed is replaced by 1, since a zero xorshift state would stay zero.
    EXPECT_EQ(zeroSeed.state, 1u);

    // A new target is drawn on the first call and then once per period, from its own state.
    RandomLfo lfo;
    // 48000 / 4800 gives a period of 10 samples.
    lfo.prepare(99u, 4800.0f, 48000.0);
    ASSERT_EQ(lfo.period, 10);
    XorShift32 mirror{99u};
    float value = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        float expectedTarget = lfo.target;
        if (i % 10 == 0)
            expectedTarget = mirror.nextBipolar();
        const float out = lfo.next();
        ASSERT_EQ(lfo.target, expectedTarget) << i;
        // The output glides one-pole from the previous value toward the target, using the stored
        // coefficient.
        value = value + (expectedTarget - value) * lfo.coeff;
        ASSERT_EQ(out, value) << i;
        ASSERT_GE(out, -1.0f);
        ASSERT_LT(out, 1.0f);
    }

    // A second preparation keeps value, target and counter: no jump in the output.
    const float before = lfo.value;
    const int32_t counter = lfo.counter;
    // The new seed and rate must not change the value or the counter.
    lfo.prepare(5u, 2.0f, 48000.0);
    EXPECT_EQ(lfo.value, before);
    EXPECT_EQ(lfo.counter, counter);

    // A period of one draws a new target on every sample.
    RandomLfo fast;
    // 1e6 Hz clamps to a period of one sample.
    fast.prepare(7u, 1e6f, 48000.0);
    XorShift32 fastMirror{7u};
    for (int i = 0; i < 20; ++i)
    {
        fast.next();
        ASSERT_EQ(fast.target, fastMirror.nextBipolar()) << i;
    }
}
