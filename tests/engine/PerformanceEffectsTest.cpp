// The performance strip: stutter gate against the host clock, beat repeat, tape stop, freeze
// and pitch dive, on the unit alone and through the whole engine.

#include "PerformanceEffects.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
constexpr double rate48k = 48000.0;
constexpr int latency48k = 2048;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

size_t at(int i)
{
    return static_cast<size_t>(i);
}

// A unit prepared as VoiceEngine::prepare leaves it at 48 kHz.
std::unique_ptr<PerformanceEffects> makeUnit(double rate = rate48k, int latency = latency48k)
{
    auto fx = std::make_unique<PerformanceEffects>();
    fx->prepare(rate);
    fx->latencyOffset = latency;
    return fx;
}

// What the processor does at the start of every block: host tempo, transport and position.
struct HostTransport
{
    double bpm = 120.0;
    bool playing = true;
    double startPpq = 0.0;

    void beginBlock(PerformanceEffects& fx, int samplesSoFar) const
    {
        fx.setHostTiming(bpm, playing, startPpq + samplesSoFar * bpm / 60.0 / fx.sampleRate);
    }
};

using BlockHook = std::function<void(PerformanceEffects&, int blockStart)>;

struct GateTrace
{
    std::vector<int> step;
    std::vector<float> gain;
};

// Runs the gate alone over total samples, in blocks, and records currentStep and the gain of
// every sample.
GateTrace traceGate(PerformanceEffects& fx, int total, const HostTransport& host, int block = 512,
                    const BlockHook& hook = {})
{
    GateTrace trace;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min(block, total - pos);
        host.beginBlock(fx, pos);
        if (hook)
            hook(fx, pos);
        for (int j = 0; j < n; ++j)
        {
            trace.gain.push_back(fx.stutterGain(j));
            trace.step.push_back(fx.currentStep);
        }
        fx.advanceRunningPosition(n);
    }
    return trace;
}

std::vector<int> stepChanges(const std::vector<int>& steps)
{
    std::vector<int> changes;
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i] != steps[i - 1])
            changes.push_back(static_cast<int>(i));
    return changes;
}

// Runs the unit's processSample over a stereo copy of the input; perSample is called before
// every sample with its index so a test can flip switches at exact samples.
StereoSignal runUnit(PerformanceEffects& fx, const Signal& in,
                     const std::function<void(int)>& perSample = {})
{
    StereoSignal out{in, in};
    for (int i = 0; i < static_cast<int>(in.size()); ++i)
    {
        if (perSample)
            perSample(i);
        fx.processSample(out.left[at(i)], out.right[at(i)], i % 512);
    }
    return out;
}

// Runs the whole engine as the processor would: the hook writes the performance settings for
// the block, then the transport fields are set, then the block is processed.
StereoSignal runHostedEngine(VoiceEngine& engine, const Signal& left, const Signal& right,
                             const HostTransport& host, int block = 512, const BlockHook& hook = {})
{
    StereoSignal out{left, right};
    const int total = static_cast<int>(left.size());
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min(block, total - pos);
        if (hook)
            hook(engine.performance, pos);
        host.beginBlock(engine.performance, pos);
        engine.process(out.left.data() + pos, out.right.data() + pos, n);
    }
    return out;
}

std::unique_ptr<VoiceEngine> makeEngine(std::initializer_list<ParameterSetting> s = {})
{
    return morthwick::test::makeEngine(rate48k, s);
}

Signal concat(const Signal& a, const Signal& b)
{
    Signal out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Frequency from positive-going zero crossings, interpolated; robust for a clean tone whose
// pitch moves slowly.
double zeroCrossingHz(const Signal& x, int begin, int end, double rate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = begin + 1; i < end; ++i)
    {
        const float a = x[at(i - 1)], b = x[at(i)];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (i - 1) + a / static_cast<double>(a - b);
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    }
    return count > 0 ? count * rate / (last - first) : 0.0;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Stutter gate clock

TEST(StutterClock, SixteenthStepsLineUpWithTheLatencyShiftedClock)
{
    auto fx = makeUnit();
    fx->stutterOn = true;
    fx->stutterRate = 2;
    fx->stutterSteps = 16;
    const int total = 2048 + 17 * 6000 + 100;
    const auto trace = traceGate(*fx, total, HostTransport{});

    // Before the latency has passed the clock is negative: the last step of the pattern.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(trace.step[at(i)], 15) << i;
    EXPECT_EQ(trace.step[2048], 0);

    const auto changes = stepChanges(trace.step);
    ASSERT_EQ(changes.size(), 18u);
    for (size_t k = 0; k < changes.size(); ++k)
    {
        EXPECT_NEAR(changes[k], 2048 + 6000 * static_cast<int>(k), 1) << k;
        EXPECT_EQ(trace.step[at(changes[k])], static_cast<int>(k % 16)) << k;
    }
}

TEST(StutterClock, RateTableIncludingTripletsAndClampedIndices)
{
    struct Case
    {
        int rateIndex;
        int stepSamples; // at 120 bpm and 48 kHz
    };
    for (const Case c : {Case{0, 24000}, Case{1, 12000}, Case{2, 6000}, Case{3, 3000},
                         Case{4, 8000}, Case{5, 4000}, Case{9, 4000}, Case{-3, 24000}})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        fx->stutterRate = c.rateIndex;
        const int total = 2048 + 6 * c.stepSamples + 10;
        const auto changes = stepChanges(traceGate(*fx, total, HostTransport{}, 480).step);
        ASSERT_EQ(changes.size(), 7u) << c.rateIndex;
        for (size_t k = 0; k < changes.size(); ++k)
            EXPECT_NEAR(changes[k], 2048 + c.stepSamples * static_cast<int>(k), 1)
                << c.rateIndex << " " << k;
    }
}

TEST(StutterClock, PatternLengthIsClampedAndWraps)
{
    struct Case
    {
        int steps;
        int effective;
    };
    for (const Case c :
         {Case{1, 1}, Case{3, 3}, Case{7, 7}, Case{16, 16}, Case{0, 1}, Case{-4, 1}, Case{20, 16}})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        fx->stutterRate = 3; // 3000-sample steps
        fx->stutterSteps = c.steps;
        const auto trace = traceGate(*fx, 2048 + 40 * 3000, HostTransport{});
        EXPECT_EQ(trace.step[0], c.effective - 1) << c.steps;
        for (int k = 0; k < 40; ++k)
        {
            const int mid = 2048 + 3000 * k + 1500;
            ASSERT_EQ(trace.step[at(mid)], k % c.effective) << c.steps << " step " << k;
        }
    }
}

TEST(StutterClock, CurrentStepIsMinusOneWhileOffAndTheGateGlidesOpen)
{
    auto fx = makeUnit();
    fx->stutterOn = true;
    fx->stepMask = 0xFFFF;
    fx->stutterDepth = 1.0f;
    fx->stutterSmooth = 1.0f;
    const auto trace = traceGate(*fx, 20000, HostTransport{}, 512,
                                 [](PerformanceEffects& p, int pos) { p.stutterOn = pos < 10240; });
    EXPECT_LT(trace.gain[10239], 1e-6f);
    EXPECT_GE(trace.step[10239], 0);
    for (int i = 10240; i < 20000; ++i)
        ASSERT_EQ(trace.step[at(i)], -1) << i;
    // Off: the gain returns to 1 with the smoothing time constant (48 samples), not at once.
    EXPECT_NEAR(trace.gain[10240 + 47], 1.0f - std::exp(-1.0f), 0.02f);
    EXPECT_NEAR(trace.gain[19999], 1.0f, 1e-5f);
}

TEST(StutterClock, HostStoppedKeepsSteppingFromTheRunningPosition)
{
    // The host plays for 30 blocks, then stops; the processor feeds runningPpq back as the
    // block position, so the steps keep their grid. Odd block sizes on purpose.
    for (const int block : {512, 300, 1111})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        HostTransport host;
        const int stopAt = 30 * block;
        const int total = 2048 + 20 * 6000;
        std::vector<int> steps;
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min(block, total - pos);
            host.playing = pos < stopAt;
            host.beginBlock(*fx, pos);
            for (int j = 0; j < n; ++j)
            {
                fx->stutterGain(j);
                steps.push_back(fx->currentStep);
            }
            fx->advanceRunningPosition(n);
        }
        for (int k = 0; k < 20; ++k)
            ASSERT_EQ(steps[at(2048 + 6000 * k + 3000)], k % 16) << block << " " << k;
    }

    // Stopped from the start, at 90 bpm: 1/16 = 8000 samples.
    auto fx = makeUnit();
    fx->stutterOn = true;
    HostTransport stopped;
    stopped.playing = false;
    stopped.bpm = 90.0;
    const auto changes = stepChanges(traceGate(*fx, 2048 + 5 * 8000 + 10, stopped, 256).step);
    ASSERT_EQ(changes.size(), 6u);
    for (size_t k = 0; k < changes.size(); ++k)
        EXPECT_NEAR(changes[k], 2048 + 8000 * static_cast<int>(k), 1) << k;
}

// Through the engine, as the processor reads it after every block: the step of the block's
// last sample, on the latency-shifted clock, carried on by runningPpq once the host stops.
TEST(StutterClock, EngineCurrentStepAfterEachBlock)
{
    auto engine = makeEngine();
    const int block = 512;
    const int blocks = 300; // 3.2 s: 25 steps of 1/16
    const Signal in = sine(220.0, rate48k, block * blocks, 0.3f);
    HostTransport host;
    std::vector<int> steps;
    StereoSignal out{in, in};
    for (int b = 0; b < blocks; ++b)
    {
        engine->performance.stutterOn = true;
        host.playing = b < 150;
        host.beginBlock(engine->performance, b * block);
        engine->process(out.left.data() + b * block, out.right.data() + b * block, block);
        steps.push_back(engine->performance.currentStep);
    }
    for (int b = 0; b < blocks; ++b)
    {
        const int last = b * block + block - 1;
        const int fromGrid = (last - 2048) % 6000;
        if (fromGrid >= 0 && (fromGrid < 2 || fromGrid > 5998))
            continue; // within a sample of a step edge
        const int expected = last < 2048 ? 15 : ((last - 2048) / 6000) % 16;
        ASSERT_EQ(steps[at(b)], expected) << "block " << b;
    }
    EXPECT_EQ(steps[3], 15); // last sample 2047: still before the latency
    EXPECT_EQ(steps[4], 0);
    EXPECT_FALSE(engine->performance.hostPlaying);
}

TEST(StutterClock, RunningPositionWrapsOnlyWhileTheHostPlays)
{
    PerformanceEffects fx;
    fx.prepare(rate48k);
    fx.setHostTiming(120.0, true, 5000.0);
    fx.advanceRunningPosition(0);
    EXPECT_DOUBLE_EQ(fx.runningPpq, 904.0);

    fx.runningPpq = 5000.0;
    fx.setHostTiming(120.0, false, 10.0); // stopped: the clock starts at the running position
    EXPECT_DOUBLE_EQ(fx.blockPpq, 5000.0);
    fx.advanceRunningPosition(48000); // one second at 120 bpm: two beats
    EXPECT_DOUBLE_EQ(fx.runningPpq, 5002.0);
}

// ---------------------------------------------------------------------------------------
// Gate depth and smoothing

TEST(StutterGate, DepthSetsTheLevelOfACutStep)
{
    struct Case
    {
        float depth;
        uint16_t mask;
        float settled;
    };
    for (const Case c :
         {Case{1.0f, 0xFFFF, 0.0f}, Case{0.5f, 0xFFFF, 0.5f}, Case{0.25f, 0xFFFF, 0.75f},
          Case{0.0f, 0xFFFF, 1.0f}, Case{1.7f, 0xFFFF, 0.0f}, Case{-0.2f, 0xFFFF, 1.0f},
          Case{1.0f, 0x0000, 1.0f}})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        fx->stepMask = c.mask;
        fx->stutterDepth = c.depth;
        const auto trace = traceGate(*fx, 30000, HostTransport{});
        for (int i = 5000; i < 30000; i += 97)
            ASSERT_NEAR(trace.gain[at(i)], c.settled, 1e-5f) << c.depth << " " << i;
    }
}

TEST(StutterGate, SmoothingTimeConstantWithItsFloor)
{
    // Step 0 open, step 1 cut: at the edge into step 1 (sample 8048) the gain falls from 1
    // towards 0 and has covered 1 - 1/e after one time constant.
    struct Case
    {
        float smoothMs;
        double tauSamples;
    };
    for (const Case c : {Case{0.3f, 14.4}, Case{0.1f, 14.4}, Case{-5.0f, 14.4}, Case{3.0f, 144.0},
                         Case{10.0f, 480.0}})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        fx->stepMask = 0x0002;
        fx->stutterSmooth = c.smoothMs;
        const auto trace = traceGate(*fx, 8048 + 3000, HostTransport{}, 8048 + 3000);
        ASSERT_NEAR(trace.gain[8047], 1.0f, 1e-6f);
        int crossing = 8048;
        while (trace.gain[at(crossing)] > std::exp(-1.0f))
            ++crossing;
        EXPECT_NEAR(crossing - 8048 + 1, c.tauSamples, 1.5) << c.smoothMs;
    }
}

// Through the whole engine: the gate shapes the output on the grid of the input's beat
// positions (the output is the input delayed by the latency), in both gate placements, on
// the dry part and on the wet part.
TEST(StutterGate, EngineOutputIsGatedOnTheBeatGrid)
{
    struct Case
    {
        bool tails;
        float mix;
    };
    const int n = 2048 + 8 * 6000;
    const Signal in = sine(1000.0, rate48k, n, 0.5f);
    for (const Case c : {Case{false, 0.0f}, Case{true, 0.0f}, Case{false, 1.0f}, Case{true, 1.0f}})
    {
        auto engine = makeEngine({{"mix", c.mix}});
        const auto out = runHostedEngine(*engine, in, in, HostTransport{}, 512,
                                         [&](PerformanceEffects& p, int)
                                         {
                                             p.stutterOn = true;
                                             p.stutterTails = c.tails;
                                             p.stutterRate = 2;
                                             p.stutterSteps = 16;
                                             p.stepMask = 0xAAAA; // odd steps cut
                                             p.stutterDepth = 1.0f;
                                             p.stutterSmooth = 0.3f;
                                         });
        for (int k = 1; k < 8; ++k)
        {
            const int edge = 2048 + 6000 * k;
            const bool cutAfter = (k % 2) == 1;
            const double before = rms(out.left, edge - 480, edge - 48);
            const double after = rms(out.left, edge + 96, edge + 528);
            const double open = cutAfter ? before : after;
            const double cut = cutAfter ? after : before;
            EXPECT_GT(open, 0.3) << c.tails << " " << c.mix << " edge " << k;
            EXPECT_LT(cut, 1e-3) << c.tails << " " << c.mix << " edge " << k;
            EXPECT_NEAR(rms(out.right, edge - 480, edge - 48), before, 1e-6);
        }
        EXPECT_EQ(engine->performance.currentStep, ((n - 1 - 2048) / 6000) % 16);
    }
}

// With tails on the gate sits before the performance effects: freeze, repeat and tape stop
// are not gated a second time. With tails off the gate follows them.
TEST(StutterGate, TailsMoveTheGateAheadOfThePerformanceEffects)
{
    for (const bool tails : {false, true})
    {
        auto engine = makeEngine({{"mix", 0.0f}});
        const int n = 96000;
        const Signal in = sine(440.0, rate48k, n, 0.4f);
        const int freezeAt = 60000;
        const auto out = runHostedEngine(*engine, in, in, HostTransport{}, 500,
                                         [&](PerformanceEffects& p, int pos)
                                         {
                                             p.freezeOn = pos >= freezeAt - 500;
                                             p.freezeMix = 1.0f;
                                             p.stutterOn = pos >= freezeAt;
                                             p.stutterTails = tails;
                                             p.stepMask = 0xFFFF;
                                             p.stutterDepth = 1.0f;
                                         });
        const double level = rms(out.left, 72000, n);
        if (tails)
            EXPECT_GT(level, 0.05) << "the freeze must sound through the closed gate";
        else
            EXPECT_LT(level, 1e-4) << "with tails off the gate closes over the freeze";
    }

    // The unit alone: with tails on processSample leaves the gate to the frame.
    for (const bool tails : {false, true})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        fx->stutterTails = tails;
        fx->stepMask = 0xFFFF;
        const auto out = runUnit(*fx, constant(4000, 0.5f));
        EXPECT_NEAR(out.left[3999], tails ? 0.5f : 0.0f, 1e-5f) << tails;
        EXPECT_GE(fx->currentStep, tails ? -1 : 0);
    }
}

// Delay echoes ring on through closed steps when the gate acts ahead of the delay.
TEST(StutterGate, TailsLetDelayedSignalThroughCutSteps)
{
    const int n = 2048 + 4 * 6000;
    Signal burst = silence(n);
    const Signal tone = sine(700.0, rate48k, 2400, 0.5f);
    std::copy(tone.begin(), tone.end(), burst.begin() + 500);
    const std::initializer_list<ParameterSetting> delaySettings = {
        {"delayMix", 0.5f}, {"delayTime", 60.0f}, {"delayFeedback", 0.7f}, {"delayType", 0.0f}};
    {
        auto probe = makeEngine(delaySettings);
        const auto echo = runHostedEngine(*probe, burst, burst, HostTransport{});
        // Without the gate the echoes fill the window the gated runs measure below: a delay
        // that passes nothing would make the tails-off expectation hold for the wrong reason.
        ASSERT_GT(rms(echo.left, 2048 + 6000 + 2000, 2048 + 18000), 1e-3)
            << "the delay stage passes no echo";
    }
    for (const bool tails : {false, true})
    {
        auto engine = makeEngine(delaySettings);
        const auto out = runHostedEngine(*engine, burst, burst, HostTransport{}, 512,
                                         [&](PerformanceEffects& p, int)
                                         {
                                             p.stutterOn = true;
                                             p.stutterTails = tails;
                                             p.stepMask = 0xFFFE; // only step 0 open
                                             p.stutterDepth = 1.0f;
                                         });
        // Steps 1 and 2 are cut: only echoes can sound there, and only with tails on. The
        // window starts 2000 samples (14 time constants of the 3 ms gate) into step 1.
        const double inCutSteps = rms(out.left, 2048 + 6000 + 2000, 2048 + 18000);
        if (tails)
            EXPECT_GT(inCutSteps, 1e-3);
        else
            EXPECT_LT(inCutSteps, 1e-5);
    }
}

// ---------------------------------------------------------------------------------------
// Beat repeat

TEST(BeatRepeat, LoopRepeatsAtItsLengthWithFloorAndCap)
{
    struct Case
    {
        int lengthIndex;
        double bpm;
        int expected;
    };
    for (const Case c :
         {Case{2, 120.0, 6000}, Case{0, 120.0, 24000}, Case{4, 120.0, 1500}, Case{7, 120.0, 1500},
          Case{-1, 120.0, 24000}, Case{1, 97.0, 14845}, Case{0, 19.0, 148800}, Case{4, 400.0, 480}})
    {
        auto fx = makeUnit();
        fx->setHostTiming(c.bpm, false, 0.0);
        fx->repeatLength = c.lengthIndex;
        const int engageAt = 160000; // more than the 3.1 s capacity of history
        const int n = engageAt + 2 * c.expected + 3100;
        const Signal in = whiteNoise(n, 0.5f, 99);
        const auto out = runUnit(*fx, in, [&](int i) { fx->repeatOn = i >= engageAt; });
        ASSERT_EQ(fx->repeatCount, c.expected) << c.lengthIndex << " " << c.bpm;

        // After the 6 ms engage fade has settled, the output is the captured loop: the last
        // repeatCount input samples up to the engaging one, played again and again.
        const int edge = 96; // the 2 ms edge fade at both loop ends
        double worst = 0.0;
        for (int t = engageAt + 3000; t < engageAt + 3000 + 2 * c.expected; t += 3)
        {
            const int k = (t - engageAt) % c.expected;
            if (k < edge || k > c.expected - edge)
                continue;
            const float loopSample = in[at(engageAt - c.expected + 1 + k)];
            worst = std::max(worst, std::fabs(static_cast<double>(out.left[at(t)] - loopSample)));
        }
        EXPECT_LT(worst, 1e-4) << c.lengthIndex << " " << c.bpm;
    }
}

TEST(BeatRepeat, DropChangesPitchPerPass)
{
    struct Case
    {
        float drop;
        std::vector<double> speeds;
    };
    for (const Case& c :
         {Case{-12.0f, {1.0, 0.5, 0.25, 0.125, 0.125}}, Case{12.0f, {1.0, 2.0, 4.0, 4.0, 4.0}},
          Case{-7.0f, {1.0, std::pow(2.0, -7.0 / 12.0), std::pow(2.0, -14.0 / 12.0)}}})
    {
        auto fx = makeUnit();
        fx->repeatLength = 2; // 6000 samples at 120 bpm
        fx->repeatDrop = c.drop;
        const int engageAt = 20000;
        int total = engageAt;
        for (double s : c.speeds)
            total += static_cast<int>(6000 / s);
        const Signal in = sine(1000.0, rate48k, total + 100, 0.5f); // 125 periods per loop
        const auto out = runUnit(*fx, in, [&](int i) { fx->repeatOn = i >= engageAt; });
        int passStart = engageAt;
        for (size_t p = 0; p < c.speeds.size(); ++p)
        {
            const int passLength = static_cast<int>(6000 / c.speeds[p]);
            const int margin = passLength / 5;
            const double hz = zeroCrossingHz(out.left, passStart + margin,
                                             passStart + passLength - margin, rate48k);
            EXPECT_NEAR(hz, 1000.0 * c.speeds[p], 1000.0 * c.speeds[p] * 0.005)
                << c.drop << " pass " << p;
            passStart += passLength;
        }
    }
}

// A 3.1 s loop played at a fractional speed: the read position must not drift, or the pass
// (and with it the pitch step of the next pass) comes late.
TEST(BeatRepeat, LongLoopAtFractionalSpeedKeepsItsPassLength)
{
    auto fx = makeUnit();
    fx->setHostTiming(19.0, false, 0.0); // 1/4 is 3.16 s, cut to the 148800-sample buffer
    fx->repeatLength = 0;
    fx->repeatDrop = -1.0f;
    const int engageAt = 160000;
    const int n = engageAt + 148800 + 158000 + 1000;
    std::vector<int> speedChanges;
    float lastSpeed = 1.0f;
    runUnit(*fx, whiteNoise(n, 0.2f, 3),
            [&](int i)
            {
                fx->repeatOn = i >= engageAt;
                if (fx->repeatSpeed != lastSpeed)
                    speedChanges.push_back(i);
                lastSpeed = fx->repeatSpeed;
            });
    ASSERT_EQ(fx->repeatCount, 148800);
    ASSERT_EQ(speedChanges.size(), 2u);
    EXPECT_EQ(speedChanges[0], engageAt + 148800);
    const double secondPass = 148800.0 / static_cast<double>(std::exp2(-1.0f / 12.0f));
    EXPECT_NEAR(speedChanges[1], engageAt + 148800 + secondPass, 1.5);
}

TEST(BeatRepeat, ReleaseReturnsToTheLiveSignalAndReengagingRecaptures)
{
    auto fx = makeUnit();
    const int n = 60000;
    const Signal in = whiteNoise(n, 0.5f, 5);
    const auto out =
        runUnit(*fx, in, [&](int i) { fx->repeatOn = (i >= 10000 && i < 20000) || i >= 40000; });
    // Released: live signal again once the 6 ms fade has closed.
    for (int i = 24000; i < 40000; i += 13)
        ASSERT_NEAR(out.left[at(i)], in[at(i)], 1e-4f) << i;
    // Engaged again: the loop is the new history, not the old loop.
    for (int k = 2000; k < 5900; k += 11)
        ASSERT_NEAR(out.left[at(40000 + k)], in[at(40000 - 5999 + k)], 2e-3f) << k;
}

// ---------------------------------------------------------------------------------------
// Tape stop

TEST(TapeStop, PitchFallsToStandstillThenSilenceAndReturnsOnRelease)
{
    auto fx = makeUnit();
    fx->tapeTime = 0.8f; // 38400 samples to standstill
    const int engageAt = 10000;
    const int releaseAt = engageAt + 60000;
    const int n = releaseAt + 10000;
    const Signal in = sine(1000.0, rate48k, n, 0.5f);
    std::vector<float> speeds;
    const auto out = runUnit(*fx, in,
                             [&](int i)
                             {
                                 fx->tapeOn = i >= engageAt && i < releaseAt;
                                 speeds.push_back(fx->tapeSpeed);
                             });

    // Linear fall of the speed, and so of the pitch: speed s at (1 - s) * 38400 samples.
    for (const double speed : {0.9, 0.75, 0.5, 0.3})
    {
        const int centre = engageAt + static_cast<int>((1.0 - speed) * 38400.0);
        const double hz = zeroCrossingHz(out.left, centre - 600, centre + 600, rate48k);
        EXPECT_NEAR(hz, 1000.0 * speed, 1000.0 * speed * 0.03) << speed;
    }
    // Full level until the speed falls below 1/6, then it fades out with the speed.
    EXPECT_NEAR(peak(out.left, engageAt + 20000, engageAt + 21000), 0.5, 0.02);
    EXPECT_LT(peak(out.left, engageAt + 37000, engageAt + 38000), 0.25);
    EXPECT_GT(speeds[at(engageAt + 38000)], 0.0f);
    EXPECT_EQ(speeds[at(engageAt + 38600)], 0.0f);
    // Standstill: silence (below -100 dB) for as long as the switch stays on, although the
    // input goes on.
    EXPECT_LT(peak(out.left, engageAt + 38600, releaseAt), 1e-5);
    // Released: the live signal returns with the 6 ms fade.
    for (int i = releaseAt + 4000; i < n; i += 7)
        ASSERT_NEAR(out.left[at(i)], in[at(i)], 1e-4f) << i;
}

// ---------------------------------------------------------------------------------------
// Freeze

TEST(Freeze, SustainsTheToneAfterTheInputStopsAndFadesOnRelease)
{
    auto fx = makeUnit();
    fx->freezeSize = 0.4f;
    fx->freezeMix = 1.0f;
    const int toneLength = 60000;
    const int freezeAt = toneLength - 1000;
    const int releaseAt = toneLength + 96000;
    const int n = releaseAt + 48000;
    const Signal in = concat(sine(440.0, rate48k, toneLength, 0.5f), silence(n - toneLength));
    const auto out =
        runUnit(*fx, in, [&](int i) { fx->freezeOn = i >= freezeAt && i < releaseAt; });

    EXPECT_FLOAT_EQ(fx->grains[0].length, 13248.0f);
    // Two seconds of silent input: the frozen tone goes on, at its pitch (grains detune by
    // at most 0.12 semitone) and in both channels.
    for (int begin = toneLength + 4000; begin + 8000 < releaseAt; begin += 20000)
    {
        EXPECT_GT(rms(out.left, begin, begin + 8000), 0.05) << begin;
        EXPECT_GT(rms(out.right, begin, begin + 8000), 0.05) << begin;
        EXPECT_NEAR(fundamentalHz(out.left, rate48k, begin, begin + 8000), 440.0, 4.0) << begin;
    }
    // Release: 60 ms fade, then silence.
    const double held = rms(out.left, releaseAt - 9600, releaseAt);
    EXPECT_LT(rms(out.left, releaseAt + 2880, releaseAt + 5760), held * 0.6);
    EXPECT_LT(peak(out.left, releaseAt + 36000, n), 1e-3);
    EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
}

TEST(Freeze, FullMixHalvesTheLiveSignalAndReengagingRecaptures)
{
    auto fx = makeUnit();
    fx->freezeMix = 1.0f;
    // A frozen stretch of silence: only the live signal is left, at half level.
    const Signal tone = sine(660.0, rate48k, 120000, 0.5f);
    const Signal in = concat(silence(50000), concat(tone, silence(60000)));
    const int offAt = 50000 + 110000;
    const int onAgainAt = offAt + 1440; // 30 ms later
    const auto out = runUnit(
        *fx, in, [&](int i) { fx->freezeOn = (i >= 49000 && i < offAt) || i >= onAgainAt; });
    EXPECT_NEAR(rms(out.left, 60000, 100000) / rms(in, 60000, 100000), 0.5, 0.01);
    // Captured again from the recent tone: it sounds on once the input has stopped.
    const int after = 50000 + 120000 + 10000;
    EXPECT_GT(rms(out.left, after, after + 20000), 0.05);
    EXPECT_NEAR(fundamentalHz(out.left, rate48k, after, after + 8000), 660.0, 6.0);
}

// ---------------------------------------------------------------------------------------
// Pitch dive

TEST(PitchDive, GlidesWithItsTimeConstantsIndependentlyOfBlockSize)
{
    for (const int block : {64, 512, 2048})
    {
        PerformanceEffects fx;
        fx.prepare(rate48k);
        fx.diveAmount = -12.0f;
        fx.diveTime = 1.0f;
        fx.diveOn = true;
        // Engaging: time constant 0.35 s = 16800 samples; 16384 samples is whole blocks.
        int done = 0;
        while (done + block <= 16384)
        {
            fx.advanceDive(block);
            done += block;
        }
        const double expected = -12.0 * (1.0 - std::exp(-16384.0 / 16800.0));
        EXPECT_NEAR(fx.diveOffset, expected, 1e-3) << block;

        for (; done < 48000 * 6; done += block)
            fx.advanceDive(block);
        EXPECT_NEAR(fx.diveOffset, -12.0f, 1e-3f) << block;

        // Release: time constant 0.1225 s = 5880 samples; 6144 samples is whole blocks.
        fx.diveOn = false;
        for (int i = 0; i < 6144 / block; ++i)
            fx.advanceDive(block);
        EXPECT_NEAR(fx.diveOffset, -12.0 * std::exp(-6144.0 / 5880.0), 2e-3) << block;
        for (int i = 0; i < 48000 * 3 / block; ++i)
            fx.advanceDive(block);
        EXPECT_EQ(fx.diveOffset, 0.0f) << block;
    }

    // The time constant never falls below 7 ms.
    PerformanceEffects quick;
    quick.prepare(rate48k);
    quick.diveOn = true;
    quick.diveTime = 0.0f;
    quick.diveAmount = 5.0f;
    quick.advanceDive(336); // 7 ms
    EXPECT_NEAR(quick.diveOffset, 5.0 * (1.0 - std::exp(-1.0)), 1e-3);
}

TEST(PitchDive, EngineReachesTheTargetPitchAndLeavesTheFormants)
{
    auto engine = makeEngine({{"formant", 3.0f}, {"layerFormant", -2.0f}, {"layerPitch", -24.0f}});
    const int n = 48000 * 2;
    const Signal in = sawtooth(220.0, rate48k, n, 0.4f, 4000.0);
    std::vector<float> mainFormants, layerFormants;
    const auto out = runHostedEngine(*engine, in, in, HostTransport{}, 512,
                                     [&](PerformanceEffects& p, int)
                                     {
                                         p.diveOn = true;
                                         p.diveAmount = -12.0f;
                                         p.diveTime = 0.2f;
                                         mainFormants.push_back(engine->vocoder.mainFormantRatio);
                                         layerFormants.push_back(engine->vocoder.layerFormantRatio);
                                     });
    EXPECT_NEAR(engine->performance.diveOffset, -12.0f, 1e-3f);
    EXPECT_NEAR(engine->vocoder.mainRatio, 0.5f, 1e-4f);
    EXPECT_NEAR(engine->vocoder.layerRatio, std::exp2(-36.0f / 12.0f), 1e-5f);
    for (size_t b = 1; b < mainFormants.size(); ++b)
    {
        ASSERT_FLOAT_EQ(mainFormants[b], std::exp2(3.0f / 12.0f)) << b;
        ASSERT_FLOAT_EQ(layerFormants[b], std::exp2(-2.0f / 12.0f)) << b;
    }
    // The heard pitch: an octave down once the glide has settled.
    EXPECT_NEAR(fundamentalHz(out.left, rate48k, n - 12000, n, 60.0, 400.0), 110.0, 2.0);
}

// ---------------------------------------------------------------------------------------
// Guards against unusable host timing

TEST(HostTimingGuards, OneRuleForTempoAndPosition)
{
    struct Case
    {
        double tempo;
        bool playing;
        double position;
        double expectedBpm;
        bool expectedPlaying; // false: the block starts at the running position
    };
    const Case cases[] = {
        {120.0, true, 8.0, 120.0, true},         {1.5, true, 0.0, 1.5, true},
        {1.0, true, 8.0, 120.0, true},           {1000.0, false, 8.0, 1000.0, false},
        {1000.5, true, 8.0, 120.0, true},        {notANumber, true, 8.0, 120.0, true},
        {-inf, true, 8.0, 120.0, true},          {120.0, true, -0.5, 120.0, false},
        {120.0, true, notANumber, 120.0, false}, {120.0, true, 1.0e9, 120.0, true},
        {120.0, true, 1.5e9, 120.0, false},      {120.0, true, inf, 120.0, false},
        {120.0, false, 8.0, 120.0, false},
    };
    for (const Case& c : cases)
    {
        auto fx = makeUnit();
        fx->runningPpq = 3.25;
        fx->setHostTiming(c.tempo, c.playing, c.position);
        EXPECT_EQ(fx->bpm, c.expectedBpm) << c.tempo << " " << c.position;
        EXPECT_EQ(fx->hostPlaying, c.expectedPlaying) << c.tempo << " " << c.position;
        EXPECT_EQ(fx->blockPpq, c.expectedPlaying ? c.position : 3.25)
            << c.tempo << " " << c.position;
    }
}

TEST(HostTimingGuards, UnusableTempoRunsAt120)
{
    HostTransport stopped;
    stopped.playing = false; // the engine's own running position
    auto reference = makeUnit();
    reference->stutterOn = true;
    const auto expected = traceGate(*reference, 40000, stopped, 512).step;
    for (const double tempo : {0.0, -90.0, 0.5, 1.0, 1000.5, 1.0e12, notANumber, inf, -inf})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        HostTransport wild = stopped;
        wild.bpm = tempo;
        const auto steps = traceGate(*fx, 40000, wild, 512).step;
        EXPECT_EQ(steps, expected) << tempo;
        EXPECT_TRUE(std::isfinite(fx->runningPpq)) << tempo;
    }
    // The top of the usable range is taken as it is: 1/16 at 1000 bpm is 720 samples, so
    // the latency spans almost three steps.
    auto fast = makeUnit();
    fast->stutterOn = true;
    HostTransport host1000;
    host1000.bpm = 1000.0;
    const auto changes = stepChanges(traceGate(*fast, 2048 + 3 * 720 + 10, host1000).step);
    ASSERT_EQ(changes.size(), 6u);
    for (size_t k = 0; k < changes.size(); ++k)
        EXPECT_NEAR(changes[k], 2048 + 720 * (static_cast<int>(k) - 2), 1) << k;
}

TEST(HostTimingGuards, UnusablePositionFallsBackToTheRunningPosition)
{
    HostTransport stopped;
    stopped.playing = false;
    auto reference = makeUnit();
    reference->stutterOn = true;
    const auto expected = traceGate(*reference, 40000, stopped, 512).step;
    for (const double position : {notANumber, inf, -inf, 1.0e300, -1.0e19, 9.3e18, -0.5})
    {
        auto fx = makeUnit();
        fx->stutterOn = true;
        // Playing, but reporting garbage (or a pre-roll before the start).
        const auto steps =
            traceGate(*fx, 40000, HostTransport{}, 512,
                      [&](PerformanceEffects& p, int) { p.setHostTiming(120.0, true, position); })
                .step;
        EXPECT_EQ(steps, expected) << position;
        EXPECT_TRUE(std::isfinite(fx->runningPpq)) << position;
        EXPECT_LT(std::fabs(fx->runningPpq), 4096.0) << position;
    }
}

TEST(HostTimingGuards, RepeatLengthAndEngineSurviveWildTiming)
{
    for (const double tempo : {0.0, notANumber, -inf, 1.0e300})
    {
        auto fx = makeUnit();
        fx->setHostTiming(tempo, false, 0.0);
        fx->repeatLength = 2;
        runUnit(*fx, whiteNoise(10000, 0.3f), [&](int i) { fx->repeatOn = i >= 8000; });
        EXPECT_EQ(fx->repeatCount, 6000) << tempo;
    }

    // The whole engine, fed garbage timing with every effect on: finite output, a finite
    // clock, a legal step.
    auto engine = makeEngine({{"mix", 0.5f}});
    Signal l = sawtooth(180.0, rate48k, 30000, 0.4f);
    Signal r = l;
    const double garbage[] = {notANumber, inf, -1.0, 0.0, 1.0e300, -1.0e300};
    auto& p = engine->performance;
    for (int b = 0; b < 60; ++b)
    {
        p.stutterOn = p.tapeOn = p.freezeOn = p.diveOn = true;
        p.repeatOn = b >= 10;
        p.stutterTails = b % 3 == 0;
        p.stepMask = 0x0F0F;
        p.setHostTiming(garbage[b % 6], b % 2 == 0, garbage[(b + 3) % 6]);
        engine->process(l.data() + b * 500, r.data() + b * 500, 500);
        ASSERT_TRUE(std::isfinite(p.runningPpq)) << b;
        ASSERT_GE(p.currentStep, 0) << b;
        ASSERT_LT(p.currentStep, 16) << b;
    }
    EXPECT_TRUE(allFinite(l) && allFinite(r));
}

TEST(HostTimingGuards, NonFiniteSettingsStayContained)
{
    auto fx = makeUnit();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    fx->stutterOn = fx->repeatOn = fx->tapeOn = fx->freezeOn = fx->diveOn = true;
    fx->stutterDepth = fnan;
    fx->stutterSmooth = fnan;
    fx->repeatDrop = fnan;
    fx->tapeTime = fnan;
    fx->freezeSize = fnan;
    fx->freezeMix = fnan;
    fx->diveAmount = fnan;
    fx->diveTime = fnan;
    fx->stepMask = 0xFFFF;
    const auto out = runUnit(*fx, sine(300.0, rate48k, 60000, 0.5f));
    fx->advanceDive(512);
    EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
    EXPECT_TRUE(std::isfinite(fx->diveOffset));
    EXPECT_TRUE(std::isfinite(fx->gateGain));
}

// ---------------------------------------------------------------------------------------
// Preparation

TEST(PerformancePrepare, BuffersAreSizedFromTheRateAndEdgesAreCleared)
{
    struct Case
    {
        double rate;
        size_t history, tape, repeat, freeze;
    };
    for (const Case c :
         {Case{48000, 168000, 288000, 148800, 48000}, Case{44100, 154350, 264600, 136710, 44100},
          Case{96000, 336000, 576000, 297600, 96000}})
    {
        PerformanceEffects fx;
        EXPECT_EQ(fx.stepMask, 0x6C6C);
        EXPECT_EQ(fx.currentStep, -1);
        fx.repeatOn = fx.freezeOn = true;
        fx.prepare(c.rate);
        EXPECT_EQ(fx.historyLeft.size(), c.history);
        EXPECT_EQ(fx.historyRight.size(), c.history);
        EXPECT_EQ(fx.historyLength, static_cast<int32_t>(c.history));
        EXPECT_EQ(fx.tapeLeft.size(), c.tape);
        EXPECT_EQ(fx.repeatRight.size(), c.repeat);
        EXPECT_EQ(fx.freezeLeft.size(), c.freeze);
        EXPECT_NEAR(fx.engageCoeff, 1.0 - std::exp(-1.0 / (c.rate * 0.006)), 1e-6);
        EXPECT_NEAR(fx.freezeCoeff, 1.0 - std::exp(-1.0 / (c.rate * 0.06)), 1e-7);
        // A switch that was on through prepare engages afresh on the next sample.
        float l = 0.1f, r = 0.1f;
        fx.processSample(l, r, 0);
        EXPECT_TRUE(fx.repeatWasOn && fx.freezeWasOn);
        EXPECT_GT(fx.repeatGain, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------
// Idle blocks

namespace
{
// Runs the unit block by block as the engine does. With idlePath, a block the unit reports
// idle only records its lines; without, every sample takes the full processSample.
StereoSignal runStripInBlocks(PerformanceEffects& fx, const StereoSignal& in, bool idlePath,
                              const BlockHook& hook, int& idleBlocks)
{
    const HostTransport host;
    StereoSignal out = in;
    const int total = static_cast<int>(in.left.size());
    idleBlocks = 0;
    for (int pos = 0; pos < total; pos += 512)
    {
        const int n = std::min(512, total - pos);
        hook(fx, pos);
        host.beginBlock(fx, pos);
        const bool idle = idlePath && fx.beginIdleBlock(n);
        idleBlocks += idle ? 1 : 0;
        for (int j = 0; j < n; ++j)
        {
            float& l = out.left[at(pos + j)];
            float& r = out.right[at(pos + j)];
            if (idle)
                fx.recordIdleSample(l, r);
            else
                fx.processSample(l, r, j);
        }
        fx.advanceRunningPosition(n);
    }
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

// Each effect is switched on, off long enough for its glide to settle, on again (now playing
// back what was recorded while the strip was idle) and off. Skipping the idle blocks' work
// must not change a single bit of the output or of the recorded lines.
TEST(PerformanceIdle, IdleBlocksGiveExactlyWhatFullProcessingGives)
{
    struct Case
    {
        const char* name;
        std::function<void(PerformanceEffects&, bool)> set;
    };
    const Case cases[] = {
        {"beat repeat", [](PerformanceEffects& fx, bool on) { fx.repeatOn = on; }},
        {"tape stop", [](PerformanceEffects& fx, bool on) { fx.tapeOn = on; }},
        {"freeze", [](PerformanceEffects& fx, bool on) { fx.freezeOn = on; }},
        {"stutter", [](PerformanceEffects& fx, bool on) { fx.stutterOn = on; }},
        {"stutter with tails",
         [](PerformanceEffects& fx, bool on)
         {
             fx.stutterTails = true;
             fx.stutterOn = on;
         }},
    };
    const int total = 5 * 48000;
    const StereoSignal in{sawtooth(220.0, rate48k, total, 0.4f), sine(330.0, rate48k, total)};
    // Block boundaries (multiples of 512) at about 0.5, 1.0, 4.0 and 4.5 s: three seconds off
    // let even the freeze's slow fade settle.
    const auto isOnAt = [](int pos)
    { return (pos >= 47 * 512 && pos < 94 * 512) || (pos >= 375 * 512 && pos < 422 * 512); };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlockHook hook = [&](PerformanceEffects& fx, int pos) { c.set(fx, isOnAt(pos)); };
        auto full = makeUnit();
        auto skipping = makeUnit();
        int fullIdle = 0;
        int skippedIdle = 0;
        const StereoSignal expected = runStripInBlocks(*full, in, false, hook, fullIdle);
        const StereoSignal actual = runStripInBlocks(*skipping, in, true, hook, skippedIdle);

        EXPECT_TRUE(sameBits(expected.left, actual.left));
        EXPECT_TRUE(sameBits(expected.right, actual.right));
        EXPECT_TRUE(sameBits(full->historyLeft, skipping->historyLeft));
        EXPECT_TRUE(sameBits(full->historyRight, skipping->historyRight));
        EXPECT_TRUE(sameBits(full->tapeLeft, skipping->tapeLeft));
        EXPECT_TRUE(sameBits(full->tapeRight, skipping->tapeRight));
        EXPECT_EQ(full->currentStep, skipping->currentStep);
        EXPECT_EQ(full->gateGain, skipping->gateGain);
        EXPECT_EQ(full->freezeGain, skipping->freezeGain);
        EXPECT_EQ(full->repeatGain, skipping->repeatGain);
        EXPECT_EQ(full->tapeGain, skipping->tapeGain);
        // The shortcut really ran, before the first engagement and between the two.
        EXPECT_GT(skippedIdle, 40 + 100);
        // The second engagement has a voice: what the idle blocks recorded.
        EXPECT_GT(rms(actual.left, 376 * 512, 421 * 512), 0.01);
    }
}

// While an effect is on, or still fading out, the strip is not idle.
TEST(PerformanceIdle, NotIdleWhileAnEffectIsOnOrFading)
{
    auto fx = makeUnit();
    EXPECT_TRUE(fx->beginIdleBlock(512));
    fx->freezeOn = true;
    EXPECT_FALSE(fx->beginIdleBlock(512));
    float l = 0.3f, r = 0.3f;
    for (int i = 0; i < 4800; ++i)
        fx->processSample(l, r, i % 512);
    fx->freezeOn = false;
    EXPECT_FALSE(fx->beginIdleBlock(512)); // the freeze's 60 ms fade has just begun
    fx->stutterOn = true;
    fx->freezeGain = 0.0f;
    EXPECT_FALSE(fx->beginIdleBlock(512));
    fx->stutterTails = true; // the gate then belongs to the engine's frame
    EXPECT_TRUE(fx->beginIdleBlock(512));
}
