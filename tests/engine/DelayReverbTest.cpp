// The delay and reverb stages, driven on their own the way process() drives them, so that
// echo times, levels and decay rates can be measured without the rest of the chain.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
// Selects which of the two stages runStage drives.
enum class Stage
{
    Delay,
    Reverb
};

// Runs one stage over (left, right) in blocks: the stage's smoother targets and per-block
// values first, as the engine's prologue sets them, then the samples.
StereoSignal runStage(VoiceEngine& e, Stage stage, Signal left, Signal right, int block = 256)
{
    // left and right are taken by value, processed in place and returned, so the caller's signals
    // stay unchanged.
    const int n = static_cast<int>(left.size());
    for (int start = 0; start < n; start += block)
    {
        // The targets are set once per block, so a parameter changed between runStage calls takes
        // effect at the next block and ramps through the smoothers.
        e.delay.mixSmoother.setTarget(e.params.delayMix);
        e.delay.timeSmoother.setTarget(e.params.delayTime);
        e.delay.feedbackSmoother.setTarget(e.params.delayFeedback);
        e.reverb.mixSmoother.setTarget(e.params.reverbMix);
        e.beginStageBlocks();
        for (int j = start; j < std::min(n, start + block); ++j)
        {
            auto& l = left[static_cast<size_t>(j)];
            auto& r = right[static_cast<size_t>(j)];
            if (stage == Stage::Delay)
                e.delay.process(l, r, e.random);
            else
                e.reverb.process(l, r);
        }
    }
    return {left, right};
}

// Sums x over centre ± halfWidth, clipped to the signal's bounds. An echo smeared by the damping
// filter keeps its sum, so the sum equals the echo's gain times the click height.
double windowSum(const Signal& x, double centre, int halfWidth)
{
    const int c = static_cast<int>(std::lround(centre));
    double sum = 0.0;
    for (int i = std::max(0, c - halfWidth); i <= std::min<int>(c + halfWidth, int(x.size()) - 1);
         ++i)
        sum += x[static_cast<size_t>(i)];
    return sum;
}

// Weighted mean position over centre ± halfWidth. It has no clipping, so callers keep the window
// inside x, and it divides by the window's sum.
double windowCentroid(const Signal& x, double centre, int halfWidth)
{
    const int c = static_cast<int>(std::lround(centre));
    double sum = 0.0, weighted = 0.0;
    for (int i = c - halfWidth; i <= c + halfWidth; ++i)
    {
        sum += x[static_cast<size_t>(i)];
        weighted += x[static_cast<size_t>(i)] * i;
    }
    return weighted / sum;
}

// Group delay (samples) that one pass through a damping one-pole adds to an echo.
double dampingShift(double rate, double cutoffHz)
{
    // For a one-pole low-pass with this pole, the delay it adds at low frequency is p / (1 − p).
    // At 48 kHz, 12000 Hz gives p ≈ 0.208 and about 0.26 samples; 6500 Hz gives about 0.75
    // samples.
    const double pole = std::exp(-2.0 * M_PI * cutoffHz / rate);
    return pole / (1.0 - pole);
}

// Writes bad values into the slots that a read delay of about `delay` reaches next.
void poisonAhead(RingBuffer& line, float delay, float bad)
{
    // The slot a read of about `delay` samples is taking now.
    const int readPos = line.writePos - static_cast<int>(delay);
    // 20 slots, 41 apart, from 50 to 829 slots ahead of that read, wrapped by the line's mask.
    for (int i = 0; i < 20; ++i)
        line.buffer[static_cast<size_t>((readPos + 50 + i * 41) & line.mask)] = bad;
}

bool allLinesFinite(const VoiceEngine& e)
{
    auto finite = [](const RingBuffer& line)
    {
        return std::all_of(line.buffer.begin(), line.buffer.end(),
                           [](float v) { return std::isfinite(v); });
    };
    // Checks every slot of both delay lines and all reverb lines, including those not yet read
    // back.
    bool ok = finite(e.delay.left) && finite(e.delay.right);
    for (const auto& line : e.reverb.lines)
        ok = ok && finite(line);
    return ok;
}

// Slope (dB per second) of the least-squares line through the level of x in 20 ms windows.
double decayRateDbPerSecond(const Signal& x, double rate, int begin, int end)
{
    // 20 ms windows: 960 samples at 48 kHz.
    const int window = static_cast<int>(rate * 0.02);
    std::vector<double> t, level;
    for (int s = begin; s + window <= end; s += window)
    {
        t.push_back((s - begin) / rate);
        level.push_back(toDb(rms(x, s, s + window)));
    }
    // A least-squares fit needs at least two windows between begin and end, or den is zero.
    const double mt = std::accumulate(t.begin(), t.end(), 0.0) / double(t.size());
    const double ml = std::accumulate(level.begin(), level.end(), 0.0) / double(level.size());
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        num += (t[i] - mt) * (level[i] - ml);
        den += (t[i] - mt) * (t[i] - mt);
    }
    return num / den;
}

Signal bandPass(const Signal& x, double rate, float hz, float q)
{
    // The same band-pass shapes the input burst and isolates the output, so the decay is measured
    // in one band.
    StateVariableFilter f;
    f.setup(rate, hz, q);
    Signal y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = f.processBandPass(x[i]);
    return y;
}
} // namespace

TEST(Delay, DigitalEchoesAtTheDelayTimeLeftAndThirteenMillisecondsLaterRight)
{
    struct Case
    {
        double rate;
        float timeMs;
        float feedback;
    };
    for (const Case c : {Case{48000, 350, 0.5f}, Case{44100, 120, 0.7f}, Case{96000, 200, 0.3f}})
    {
        auto e = makeEngine(c.rate, {{"delayType", 0},
                                     {"delayMix", 1},
                                     {"delayTime", c.timeMs},
                                     {"delayFeedback", c.feedback}});
        // Worked at 48 kHz and 350 ms: d = 16800 samples, and the right echo comes 624 samples
        // later, at 17424.
        const double d = c.rate * c.timeMs * 0.001;
        const double right = d + c.rate * 0.013;
        // Long enough for the third right echo, with margin.
        const int n = static_cast<int>(3.5 * right) + 200;
        const int at = 100;
        const Signal click = impulse(n, at, 0.5f);
        const auto out = runStage(*e, Stage::Delay, click, click);
        // Each trip back through the line passes the 12000 Hz damping once, so echo k is (k −
        // 1)·shift later than k·d.
        const double shift = dampingShift(c.rate, 12000.0);
        for (int k = 1; k <= 3; ++k)
        {
            // Echo k has height 0.5·feedback^(k−1); for example, 0.5, 0.25 and 0.125 at feedback
            // 0.5.
            const double level = 0.5 * std::pow(c.feedback, k - 1);
            const double expectL = at + k * d + (k - 1) * shift;
            const double expectR = at + k * right + (k - 1) * shift;
            EXPECT_NEAR(windowSum(out.left, expectL, 40), level, 1e-4 * level)
                << c.rate << " " << k;
            EXPECT_NEAR(windowSum(out.right, expectR, 40), level, 1e-4 * level)
                << c.rate << " " << k;
            // The centroid within 0.02 samples checks that the fractional timing includes the
            // damping's delay.
            EXPECT_NEAR(windowCentroid(out.left, expectL, 40), expectL, 0.02) << c.rate << " " << k;
            EXPECT_NEAR(windowCentroid(out.right, expectR, 40), expectR, 0.02)
                << c.rate << " " << k;
        }
        // The first echo is the raw line output: one undamped click on its sample.
        EXPECT_NEAR(out.left[static_cast<size_t>(at + std::lround(d))], 0.5f, 0.01f);
        // Nothing but the click between it and the first left echo.
        EXPECT_EQ(peak(out.left, at + 1, at + static_cast<int>(d) - 1), 0.0) << c.rate;
        // Nothing on the right before its own echo.
        EXPECT_EQ(peak(out.right, at + 1, at + static_cast<int>(right) - 1), 0.0) << c.rate;
    }
}

TEST(Delay, PingPongAlternatesBetweenTheSides)
{
    const double rate = 48000;
    const float feedback = 0.6f;
    auto e = makeEngine(
        rate, {{"delayType", 1}, {"delayMix", 1}, {"delayTime", 100}, {"delayFeedback", feedback}});
    const double d = rate * 0.1;
    const int at = 50;
    const int n = static_cast<int>(6 * d) + 400;
    const Signal click = impulse(n, at, 1.0f);
    const auto out = runStage(*e, Stage::Delay, click, click);
    for (int k = 1; k <= 5; ++k)
    {
        const double level = std::pow(feedback, k - 1);
        const bool onLeft = k % 2 == 1;
        const Signal& loud = onLeft ? out.left : out.right;
        const Signal& quiet = onLeft ? out.right : out.left;
        // The ping-pong echoes pass the 6500 Hz damping on each recirculation. Odd echoes land on
        // the left, even ones on the right, each at its full height.
        const double centre = at + k * d + (k - 1) * dampingShift(rate, 6500.0);
        EXPECT_NEAR(windowSum(loud, centre, 60), level, 1e-4 * level) << k;
        // The other side must be exactly silent within ±60 samples of each echo.
        EXPECT_EQ(peak(quiet, static_cast<int>(centre) - 60, static_cast<int>(centre) + 60), 0.0)
            << k;
    }
}

TEST(Delay, EchoesRecordedWhileTheMixIsZeroAppearWhenItRises)
{
    const double rate = 48000;
    const std::initializer_list<ParameterSetting> settings = {
        {"delayType", 0}, {"delayTime", 300}, {"delayFeedback", 0.5f}};
    auto muted = makeEngine(rate, settings);
    auto open = makeEngine(rate, settings);
    open->setParameter("delayMix", 1.0f);

    const int n = 48000;
    const int firstPart = 4800; // 100 ms: the click is recorded while the mix is 0
    const Signal click = impulse(n, 10, 1.0f);
    // The first 4800 samples are run at mix 0; the rest run after the mix is raised.
    const Signal head(click.begin(), click.begin() + firstPart);
    const Signal tail(click.begin() + firstPart, click.end());

    const auto mutedHead = runStage(*muted, Stage::Delay, head, head);
    // At mix 0 the output is the input exactly, even though the click is written into the lines.
    EXPECT_EQ(mutedHead.left, head);
    EXPECT_EQ(mutedHead.right, head);
    muted->setParameter("delayMix", 1.0f);
    const auto mutedTail = runStage(*muted, Stage::Delay, tail, tail);

    runStage(*open, Stage::Delay, head, head);
    const auto openTail = runStage(*open, Stage::Delay, tail, tail);

    // The first echo (at 300 ms) comes through the mix smoother, 200 ms after it was opened.
    const double echo = windowSum(mutedTail.left, 10 + 14400 - firstPart, 20);
    EXPECT_NEAR(echo, 1.0 - std::exp(-200.0 / 30.0), 0.01);
    // Later echoes are those of a delay that was never muted.
    const int settled = 24000 - firstPart;
    for (int i = settled; i < n - firstPart; ++i)
    {
        ASSERT_NEAR(mutedTail.left[size_t(i)], openTail.left[size_t(i)], 1e-5f) << i;
        ASSERT_NEAR(mutedTail.right[size_t(i)], openTail.right[size_t(i)], 1e-5f) << i;
    }
    EXPECT_GT(peak(mutedTail.left, settled, n - firstPart), 0.2); // the second echo, at 600 ms
}

TEST(Delay, AnalogNoiseGoesIntoTheLeftLineOnly)
{
    const double rate = 48000;
    const int n = 48000;
    for (int type = 0; type <= 3; ++type)
    {
        auto e = makeEngine(rate, {{"delayType", float(type)},
                                   {"delayMix", 1},
                                   {"delayTime", 50},
                                   {"delayFeedback", 0.6f}});
        // A copy of the generator before the run, to count draws.
        const XorShift32 before = e->random;
        const auto out = runStage(*e, Stage::Delay, silence(n), silence(n));
        EXPECT_EQ(peak(out.right), 0.0) << type;
        // Only type 2 draws noise and feeds it into the left line; every other type must leave
        // silence silent and the generator untouched.
        if (type != 2)
        {
            EXPECT_EQ(peak(out.left), 0.0) << type;
            EXPECT_EQ(e->random.state, before.state) << type;
            continue;
        }
        // One draw of the shared generator per sample, noise of +-0.0004 that recirculates.
        XorShift32 expected = before;
        for (int i = 0; i < n; ++i)
            expected.next();
        EXPECT_EQ(e->random.state, expected.state);
        const double level = rms(out.left, 4800, n);
        // Uniform noise of ±0.0004 has an RMS of 0.0004/√3 ≈ 2.3e-4.
        const double fresh = 0.0004 / std::sqrt(3.0);
        // The drift's interpolated reads soften it a little, the recirculation adds a little.
        EXPECT_GT(level, fresh * 0.6);
        EXPECT_LT(level, fresh * 1.5);
        // At 48 kHz the 50 ms delay gives a first echo at 2400 samples.
        EXPECT_EQ(peak(out.left, 0, 2300), 0.0); // nothing before the first echo
    }
}

TEST(Delay, FeedbackAndTypeOutsideTheirRangesAreLimited)
{
    const double rate = 48000;
    const double d = rate * 0.1;
    // Feedback far above 0.9 decays like 0.9 instead of running away.
    {
        auto e = makeEngine(
            rate, {{"delayType", 0}, {"delayMix", 1}, {"delayTime", 100}, {"delayFeedback", 3.0f}});
        // n = 40·d = 192000 samples holds the sampled echoes k = 1, 8, 15, 22, 29 and 36.
        const int n = static_cast<int>(40 * d);
        const auto out = runStage(*e, Stage::Delay, impulse(n, 0), impulse(n, 0));
        for (int k = 1; k < 40; k += 7)
            EXPECT_NEAR(windowSum(out.left, k * d + (k - 1) * dampingShift(rate, 12000), 60),
                        std::pow(0.9, k - 1), 1e-3)
                << k;
        // If feedback 3 were applied unclamped, the echoes would grow without bound; the heights
        // above already track 0.9^(k−1).
        EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
    }
    // A type past either end takes the nearest one.
    const Signal burst = whiteNoise(24000, 0.3f, 99);
    // Each call builds a fresh engine and runs the same noise burst, so outputs from different
    // types can be compared exactly.
    auto runType = [&](float type)
    {
        auto e = makeEngine(
            rate,
            {{"delayType", type}, {"delayMix", 0.8f}, {"delayTime", 40}, {"delayFeedback", 0.7f}});
        return runStage(*e, Stage::Delay, burst, burst);
    };
    const auto tape = runType(3);
    const auto digital = runType(0);
    EXPECT_EQ(runType(7).left, tape.left);
    EXPECT_EQ(runType(7).right, tape.right);
    EXPECT_EQ(runType(-5).left, digital.left);
    EXPECT_EQ(runType(-5).right, digital.right);
    // Tape must really differ from Digital, so the two equalities above can't pass just because
    // all types sound alike.
    EXPECT_NE(tape.left, digital.left);
}

TEST(Delay, TypeChangeKeepsTheLinesAndSetsTheDamping)
{
    const double rate = 48000;
    auto e = makeEngine(
        rate, {{"delayType", 0}, {"delayMix", 1}, {"delayTime", 100}, {"delayFeedback", 0.5f}});
    const int n = 4800 * 3;
    // The first half is run as Digital, leaving the click echoing in the lines.
    runStage(*e, Stage::Delay, impulse(n / 2, 0), impulse(n / 2, 0));
    // The Digital damping pole, at 12000 Hz.
    EXPECT_FLOAT_EQ(e->delay.dampLeft.pole, std::exp(-2.0f * 3.14159274f * 12000.0f / 48000.0f));
    e->setParameter("delayType", 2);
    const auto out = runStage(*e, Stage::Delay, silence(n / 2), silence(n / 2));
    // The type change is picked up at the next block's start and recorded.
    EXPECT_EQ(e->delay.lastType, 2);
    // Type 2 damps at 2300 Hz.
    EXPECT_FLOAT_EQ(e->delay.dampRight.pole, std::exp(-2.0f * 3.14159274f * 2300.0f / 48000.0f));
    // The echo already in the line continues under the new type.
    EXPECT_GT(peak(out.left), 0.05);
}

TEST(Delay, RecoversFromAPoisonedLineAndFromGarbageInput)
{
    const double rate = 48000;
    for (int type = 0; type <= 3; ++type)
    {
        auto e = makeEngine(rate, {{"delayType", float(type)},
                                   {"delayMix", 0.5f},
                                   {"delayTime", 80},
                                   {"delayFeedback", 0.9f}});
        const Signal tone = sine(440, rate, 9600, 0.3f);
        runStage(*e, Stage::Delay, tone, tone);
        // Just ahead of the read position, so the bad values come round within 1000 samples.
        poisonAhead(e->delay.left, 3840.0f, std::numeric_limits<float>::quiet_NaN());
        // The right damping filter is poisoned too, so the filter state must recover, not just the
        // line.
        e->delay.dampRight.state = std::numeric_limits<float>::infinity();
        auto out = runStage(*e, Stage::Delay, tone, tone);
        EXPECT_TRUE(allLinesFinite(*e)) << type;
        EXPECT_TRUE(std::isfinite(e->delay.dampLeft.state) &&
                    std::isfinite(e->delay.dampRight.state));
        // After the first 100 ms the output must be finite again and still carry the tone (RMS
        // above 0.2).
        EXPECT_TRUE(allFinite(Signal(out.left.begin() + 4800, out.left.end()))) << type;
        EXPECT_GT(rms(out.left, 4800, 9600), 0.2) << type;

        // Huge and non-finite input never reaches the lines.
        Signal garbage = tone;
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e38f};
        // 1000 samples cycling through NaN, infinity, ±1e30 and 3e38.
        for (int i = 1000; i < 2000; ++i)
            garbage[size_t(i)] = bad[i % 5];
        out = runStage(*e, Stage::Delay, garbage, garbage);
        EXPECT_TRUE(allLinesFinite(*e)) << type;
        // The bound of 3.5 shows that the huge values were kept out of the output and the echoes
        // after the garbage.
        EXPECT_LT(peak(out.left, 2000, 9600), 3.5) << type;
        EXPECT_LT(peak(out.right, 2000, 9600), 3.5) << type;
    }
}

TEST(Reverb, DecayRateFollowsTheSizeInAMidBand)
{
    const double rate = 48000;
    struct Case
    {
        float size;
        double dbPerSecond;
        double seconds; // how long to fit over
    };
    // The two sizes differ in decay rate; each is fitted over the stretch given in seconds.
    for (const Case c : {Case{1.0f, -4.6, 3.0}, Case{0.6f, -15.6, 2.0}})
    {
        auto e = makeEngine(rate, {{"reverbMix", 1}, {"reverbSize", c.size}});
        const int burst = 24000;
        const int n = burst + static_cast<int>((c.seconds + 0.5) * rate);
        // Half a second of noise in the 500 Hz band, padded with silence for the decay.
        Signal in = bandPass(whiteNoise(burst, 0.5f, 5), rate, 500.0f, 2.0f);
        in.resize(size_t(n), 0.0f);
        const auto out = runStage(*e, Stage::Reverb, in, in);
        const Signal band = bandPass(out.left, rate, 500.0f, 2.0f);
        // The fit starts 0.3 s after the burst ends, leaving out the early build-up.
        const int begin = burst + static_cast<int>(0.3 * rate);
        const double slope = decayRateDbPerSecond(band, rate, begin, n);
        EXPECT_NEAR(slope, c.dbPerSecond, 0.08 * std::fabs(c.dbPerSecond)) << c.size;
        // The tail length is 0.6·23^size seconds: 13.8 s at size 1 and about 3.9 s at size 0.6.
        EXPECT_EQ(e->reverb.tail, static_cast<int>(0.6f * std::pow(23.0f, c.size) * rate));
    }
}

TEST(Reverb, MixAtOneScalesTheDryPartAndDelaysTheWetOne)
{
    const double rate = 48000;
    auto e = makeEngine(rate, {{"reverbMix", 1}, {"reverbSize", 0.3f}});
    const int n = 4000;
    const auto out = runStage(*e, Stage::Reverb, impulse(n, 0), impulse(n, 0));
    // At mix 1 the dry click is kept at 0.65 of its height.
    EXPECT_FLOAT_EQ(out.left[0], 0.65f);
    // Nothing comes back before the predelay plus the shortest line.
    const int earliest = static_cast<int>(0.02 * rate + 1559 * 0.95 - 12);
    EXPECT_EQ(peak(out.left, 1, earliest), 0.0);
    EXPECT_GT(peak(out.left, earliest, n), 0.01);
    EXPECT_GT(peak(out.right, earliest, n), 0.01);
    // Different left and right outputs from identical inputs show that the two sides are taken
    // from the network differently.
    EXPECT_NE(out.left, out.right);
}

TEST(Reverb, RunsOnThroughItsTailAndStopsAfterIt)
{
    const double rate = 48000;
    const Signal burst = whiteNoise(4800, 0.5f, 3);
    // Builds an engine and feeds it a 0.1 s burst, so each run starts with a full network.
    auto makeRun = [&](float size)
    {
        auto e = makeEngine(rate, {{"reverbMix", 1}, {"reverbSize", size}});
        runStage(*e, Stage::Reverb, burst, burst);
        return e;
    };

    // Size 1: a mix dropped to 0 and raised again inside the tail finds the same reverberation
    // as one that was never lowered.
    auto steady = makeRun(1.0f);
    auto dipped = makeRun(1.0f);
    // 1.5 s of silence.
    const int gap = 72000;
    const auto steadyGap = runStage(*steady, Stage::Reverb, silence(gap), silence(gap));
    dipped->setParameter("reverbMix", 0.0f);
    const auto dippedGap = runStage(*dipped, Stage::Reverb, silence(gap), silence(gap));
    // At size 1 the tail still runs with the mix at zero.
    EXPECT_GT(dipped->reverb.tail, 0);
    // The dipped engine's output in the second half of the gap must be less than 1e-4 of the
    // steady one's.
    EXPECT_LT(peak(dippedGap.left, gap / 2, gap), 1e-4 * peak(steadyGap.left, gap / 2, gap));
    dipped->setParameter("reverbMix", 1.0f);
    const int after = 48000;
    const auto steadyAfter = runStage(*steady, Stage::Reverb, silence(after), silence(after));
    const auto dippedAfter = runStage(*dipped, Stage::Reverb, silence(after), silence(after));
    const double level = peak(steadyAfter.left, after / 2, after);
    EXPECT_GT(level, 1e-3);
    // Once the raised mix has settled, the dipped output must match the steady one within 1e-4 of
    // its level, so the network kept running unheard.
    for (int i = after / 2; i < after; ++i)
        ASSERT_NEAR(dippedAfter.left[size_t(i)], steadyAfter.left[size_t(i)], 1e-4 * level) << i;

    // Size 0: the tail lasts 0.6 s after the mix has fallen below 1e-4, then the network halts
    // and the signal passes untouched.
    auto shortTail = makeRun(0.0f);
    shortTail->setParameter("reverbMix", 0.0f);
    // The time for a 30 ms smoother to fall by a factor of 10^4 (about 13263 samples), plus one
    // block.
    const int fall = static_cast<int>(std::log(1e4) * 0.03 * rate) + 256; // the mix smoother
    runStage(*shortTail, Stage::Reverb, silence(fall), silence(fall));
    EXPECT_GT(shortTail->reverb.tail, 0);
    // 28800 samples is 0.6 s, the size-0 tail, after which the count reaches 0.
    runStage(*shortTail, Stage::Reverb, silence(28800), silence(28800));
    EXPECT_EQ(shortTail->reverb.tail, 0);
    // A copy of one line, to prove the halted network writes nothing more.
    const auto linesBefore = shortTail->reverb.lines[5].buffer;
    const Signal tone = sine(300, rate, 9600, 0.4f);
    const auto passed = runStage(*shortTail, Stage::Reverb, tone, tone);
    // Once halted at mix 0, the signal passes bit for bit.
    EXPECT_EQ(passed.left, tone);
    EXPECT_EQ(passed.right, tone);
    EXPECT_EQ(shortTail->reverb.lines[5].buffer, linesBefore);
}

TEST(Reverb, MixZeroFromTheStartNeverRunsTheNetwork)
{
    const double rate = 48000;
    auto e = makeEngine(rate, {{"reverbMix", 0}, {"reverbSize", 1}});
    const Signal tone = sine(300, rate, 24000, 0.4f);
    const auto out = runStage(*e, Stage::Reverb, tone, tone);
    EXPECT_EQ(out.left, tone);
    for (const auto& line : e->reverb.lines)
        EXPECT_EQ(peak(line.buffer), 0.0);
    // The predelay line is still written, even though the network is not.
    EXPECT_GT(peak(e->reverb.predelay.buffer), 0.1); // the input side stays current
    // The tail is never started because the mix never rises.
    EXPECT_EQ(e->reverb.tail, 0);
}

// The vector reads take each line's write position from a copy kept beside the lines; it has
// to follow the lines through running, a tail that runs out (no writes) and a restart.
TEST(Reverb, ReadPositionsFollowTheLinesThroughIdleStretches)
{
    const double rate = 44100;
    auto e = makeEngine(rate, {{"reverbMix", 0.5f}, {"reverbSize", 0}});
    const Signal tone = sine(300, rate, 5000, 0.4f);
    // Compares the copied write positions and masks with each line's own, for all 8 lines.
    const auto check = [&e](const char* when)
    {
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(e->reverb.writePositions[i], e->reverb.lines[i].writePos) << when << " " << i;
            EXPECT_EQ(e->reverb.masks[i], e->reverb.lines[i].mask) << when << " " << i;
        }
    };
    runStage(*e, Stage::Reverb, tone, tone);
    check("running");
    e->setParameter("reverbMix", 0.0f);
    // One second at mix 0 lets the size-0 tail run out, so the network stops writing.
    runStage(*e, Stage::Reverb, silence(44100), silence(44100));
    ASSERT_EQ(e->reverb.tail, 0);
    check("idle");
    e->setParameter("reverbMix", 0.5f);
    const auto out = runStage(*e, Stage::Reverb, tone, tone);
    check("restarted");
    // After the restart the reverb must be audible again.
    EXPECT_GT(rms(out.left, 4000, 5000), 0.1);
}

TEST(Reverb, RecoversFromAPoisonedLineAndFromGarbageInput)
{
    const double rate = 48000;
    auto e = makeEngine(rate, {{"reverbMix", 0.7f}, {"reverbSize", 1}});
    const Signal tone = sine(300, rate, 24000, 0.4f);
    runStage(*e, Stage::Reverb, tone, tone);
    // 2.05·length + 12 is taken as the read delay (see LineSizesFollowTheSampleRate), so the bad
    // values come round soon.
    poisonAhead(e->reverb.lines[3], 2.05f * e->reverb.lengths[3] + 12.0f,
                std::numeric_limits<float>::infinity());
    poisonAhead(e->reverb.lines[6], 2.05f * e->reverb.lengths[6] + 12.0f,
                std::numeric_limits<float>::quiet_NaN());
    // A NaN in one damping state must also be recovered from.
    e->reverb.damping.state[1] = std::numeric_limits<float>::quiet_NaN();
    auto out = runStage(*e, Stage::Reverb, tone, tone);
    EXPECT_TRUE(allLinesFinite(*e));
    // After 9000 samples the output must be finite again, and the tone must still come through.
    EXPECT_TRUE(allFinite(Signal(out.left.begin() + 9000, out.left.end())));
    EXPECT_TRUE(allFinite(Signal(out.right.begin() + 9000, out.right.end())));
    EXPECT_GT(rms(out.left, 12000, 24000), 0.1);

    Signal garbage = tone;
    // 2500 samples alternating 1e30 and infinity.
    for (int i = 500; i < 3000; ++i)
        garbage[size_t(i)] = i % 2 ? 1e30f : std::numeric_limits<float>::infinity();
    out = runStage(*e, Stage::Reverb, garbage, garbage);
    EXPECT_TRUE(allLinesFinite(*e));
    // The input high-pass state must also stay finite.
    EXPECT_TRUE(std::isfinite(e->reverb.highPass.state));
    EXPECT_LT(peak(out.left, 3000, 24000), 2.0);
    EXPECT_GT(rms(out.left, 12000, 24000), 0.1);
}

TEST(DelayReverb, LineSizesFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int delayLine, predelay, reverbLine0, reverbLine7;
    };
    // The line sizes are powers of two, the same at 44100 and 48000 Hz and doubled at 96000 Hz.
    for (const Case c :
         {Case{48000, 131072, 4096, 4096, 8192}, Case{44100, 131072, 4096, 4096, 8192},
          Case{96000, 262144, 8192, 8192, 16384}})
    {
        auto e = makeEngine(c.rate, {});
        EXPECT_EQ(e->delay.left.size(), c.delayLine);
        EXPECT_EQ(e->delay.right.size(), c.delayLine);
        EXPECT_EQ(e->reverb.predelay.size(), c.predelay);
        EXPECT_EQ(e->reverb.lines[0].size(), c.reverbLine0);
        EXPECT_EQ(e->reverb.lines[7].size(), c.reverbLine7);
        // The longest reads stay inside: 1.5 s of delay plus 13 ms, and 2.05 x length + 12.
        EXPECT_GT(e->delay.right.size(), c.rate * 1.513 + 2);
        for (int i = 0; i < 8; ++i)
            EXPECT_GT(e->reverb.lines[i].size(), 2.05 * e->reverb.lengths[i] + 13);
    }
}
