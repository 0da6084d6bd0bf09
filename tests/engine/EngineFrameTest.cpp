#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
std::unique_ptr<VoiceEngine> makeEngine(double rate, std::initializer_list<ParameterSetting> s = {})
{
    auto engine = std::make_unique<VoiceEngine>();
    prepareEngine(*engine, rate, s);
    return engine;
}
} // namespace

TEST(EngineFrame, LatencyFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int latency;
        int dryRing;
    };
    for (const Case c : {Case{44100, 2048, 4096}, Case{48000, 2048, 4096}, Case{60000, 2048, 4096},
                         Case{60001, 4096, 8192}, Case{96000, 4096, 8192}, Case{192000, 4096, 8192}})
    {
        auto engine = makeEngine(c.rate);
        EXPECT_EQ(engine->latencySamples(), c.latency) << c.rate;
        EXPECT_EQ(engine->performance.latencyOffset, c.latency) << c.rate;
        EXPECT_EQ(engine->dryLeft.size(), c.dryRing) << c.rate;
        EXPECT_EQ(engine->dryRight.size(), c.dryRing) << c.rate;
    }
}

TEST(EngineFrame, DefaultsAreTransparentAfterTheLatency)
{
    const double rate = 48000;
    auto engine = makeEngine(rate);
    const int n = 48000;
    const Signal in = sawtooth(150.0, rate, n, 0.5f);
    const auto out = runEngine(*engine, in, in);
    const int latency = engine->latencySamples();
    // Compare after the level match has settled (its power trackers start at zero).
    const int begin = 24000;
    Signal residual(static_cast<size_t>(n - begin));
    Signal reference(static_cast<size_t>(n - begin));
    for (int i = begin; i < n; ++i)
    {
        residual[static_cast<size_t>(i - begin)] = out.left[static_cast<size_t>(i)] - in[static_cast<size_t>(i - latency)];
        reference[static_cast<size_t>(i - begin)] = in[static_cast<size_t>(i - latency)];
        ASSERT_EQ(out.left[static_cast<size_t>(i)], out.right[static_cast<size_t>(i)]);
    }
    EXPECT_LT(toDb(rms(residual) / rms(reference)), -60.0);
}

TEST(EngineFrame, DryPathIsTheGainedInputDelayedByTheLatency)
{
    for (const double rate : {44100.0, 96000.0})
    {
        auto engine = makeEngine(rate, {{"mix", 0.0f}, {"inputDb", 6.0f}, {"outputDb", -9.0f}});
        const int n = 20000;
        const Signal left = whiteNoise(n, 0.2f, 7);
        const Signal right = sine(440.0, rate, n, 0.3f);
        const auto out = runEngine(*engine, left, right, 333);
        const int latency = engine->latencySamples();
        const float gain = std::pow(10.0f, (6.0f - 9.0f) / 20.0f);
        for (int i = 0; i < n; ++i)
        {
            const float expectL = i >= latency ? left[static_cast<size_t>(i - latency)] * gain : 0.0f;
            const float expectR = i >= latency ? right[static_cast<size_t>(i - latency)] * gain : 0.0f;
            ASSERT_NEAR(out.left[static_cast<size_t>(i)], expectL, 1e-5f) << rate << " " << i;
            ASSERT_NEAR(out.right[static_cast<size_t>(i)], expectR, 1e-5f) << rate << " " << i;
        }
    }
}

TEST(EngineFrame, GainChangesGlideWithThirtyMillisecondTimeConstant)
{
    const double rate = 48000;
    auto engine = makeEngine(rate, {{"mix", 0.0f}});
    const int latency = engine->latencySamples();
    const Signal settle = constant(latency + 1000, 0.5f);
    runEngine(*engine, settle, settle, 256);

    struct Case
    {
        const char* id;
        float db;
    };
    float previousGain = 1.0f;
    for (const Case c : {Case{"outputDb", -20.0f}, Case{"inputDb", 12.0f}})
    {
        engine->setParameter(c.id, c.db);
        const int n = 48000;
        const Signal in = constant(n, 0.5f);
        const auto out = runEngine(*engine, in, in, 100);
        // Input gain acts before the latency-matched dry path, output gain after it.
        const int start = std::string(c.id) == "inputDb" ? latency : 0;
        const float targetGain = previousGain * std::pow(10.0f, c.db / 20.0f);
        const float afterOneTau = targetGain + (previousGain - targetGain) * std::exp(-1.0f);
        const int tau = static_cast<int>(0.030 * rate);
        EXPECT_NEAR(out.left[static_cast<size_t>(start + tau - 1)] / 0.5f, afterOneTau,
                    0.01f * std::fabs(previousGain - targetGain))
            << c.id;
        EXPECT_NEAR(out.left[static_cast<size_t>(n - 1)] / 0.5f, targetGain, 1e-4f) << c.id;
        EXPECT_GT(out.left[static_cast<size_t>(start + 10)] / 0.5f,
                  std::min(previousGain, targetGain)) << c.id;
        EXPECT_LT(out.left[static_cast<size_t>(start + 10)] / 0.5f,
                  std::max(previousGain, targetGain)) << c.id;
        previousGain = targetGain;
    }
}

TEST(EngineFrame, SafetyClipperCurve)
{
    struct Case
    {
        float in;
        float out;
    };
    for (const Case c : {Case{1.0f, 0.99645f}, Case{2.0f, 1.19961f}, Case{-2.0f, -1.19961f},
                         Case{0.9f, 0.9f}, Case{0.5f, 0.5f}, Case{-0.89f, -0.89f}, Case{1e30f, 1.2f}})
        EXPECT_NEAR(VoiceEngine::safetyClip(c.in), c.out, 2e-5f) << c.in;
    EXPECT_EQ(VoiceEngine::safetyClip(std::nanf("")), 0.0f);
    EXPECT_EQ(VoiceEngine::safetyClip(INFINITY), 0.0f);
    EXPECT_EQ(VoiceEngine::safetyClip(-INFINITY), 0.0f);
}
