/*
 * Checks the whole VoiceEngine frame from outside. Each test builds an engine with makeEngine at a
 * sample rate and a parameter list, then feeds signals through runEngine or process(). It compares
 * the output, or exposed members such as latency, ring sizes, params, vocoder ratios and host
 * position, with values worked out in the test. Many checks depend on two fresh engines with the
 * same settings giving identical output, so a poisoned, mono or oddly blocked run can be matched
 * sample for sample against a clean twin.
 */
#include "TestSignals.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace morthwick;
using namespace morthwick::test;

// Latency steps up between 60000 and 60001 Hz, from 2048 to 4096 samples. The dry rings are always
// twice the latency. The performance section's latencyOffset must equal latencySamples().
TEST(EngineFrame, LatencyFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int latency;
        int dryRing;
    };
    for (const Case c :
         {Case{44100, 2048, 4096}, Case{48000, 2048, 4096}, Case{60000, 2048, 4096},
          Case{60001, 4096, 8192}, Case{96000, 4096, 8192}, Case{192000, 4096, 8192}})
    {
        auto engine = makeEngine(c.rate);
        EXPECT_EQ(engine->latencySamples(), c.latency) << c.rate;
        EXPECT_EQ(engine->performance.latencyOffset, c.latency) << c.rate;
        EXPECT_EQ(engine->frontEnd.dryLeft.size(), c.dryRing) << c.rate;
        EXPECT_EQ(engine->frontEnd.dryRight.size(), c.dryRing) << c.rate;
    }
}

// A rate no host runs at is taken as the nearest the engine supports: preparing ends, sizes
// stay bounded and the sound is finite (at about 3.05e8 the sizing used to overflow and hang).
TEST(EngineFrame, RatesOutsideTheSupportedRangeAreTakenAsItsEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        double runsAt;
    };
    // 8000 and 768000 come back unchanged, so both lie inside the supported range. NaN and
    // negative rates land on the minimum; infinity and huge rates land on the maximum.
    for (const Case c :
         {Case{1.0, VoiceEngine::kMinSampleRate}, Case{8000.0, 8000.0}, Case{768000.0, 768000.0},
          Case{1.0e8, VoiceEngine::kMaxSampleRate}, Case{3.1e8, VoiceEngine::kMaxSampleRate},
          Case{inf, VoiceEngine::kMaxSampleRate}, Case{nan, VoiceEngine::kMinSampleRate},
          Case{-1.0, VoiceEngine::kMinSampleRate}})
    {
        // The watchdog lives for one loop pass and is labelled with the rate, so it covers both
        // preparing and running that case.
        const Watchdog watchdog("preparing the engine at " + std::to_string(c.rate));
        auto engine = makeEngine(c.rate);
        EXPECT_EQ(engine->sampleRate, c.runsAt) << c.rate;
        // The test tone is generated at the rate the engine actually runs at, so it stays well
        // defined for NaN or infinite requests.
        const Signal in = sawtooth(150.0, c.runsAt, 4096, 0.5f);
        const auto out = runEngine(*engine, in, in);
        EXPECT_TRUE(
            std::all_of(out.left.begin(), out.left.end(), [](float x) { return std::isfinite(x); }))
            << c.rate;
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
        // Output sample i is compared with input sample i - latency. Since begin is 24000 and the
        // latency is at most 4096, the index never goes negative.
        residual[static_cast<size_t>(i - begin)] =
            out.left[static_cast<size_t>(i)] - in[static_cast<size_t>(i - latency)];
        reference[static_cast<size_t>(i - begin)] = in[static_cast<size_t>(i - latency)];
        // With the same input on both sides and default settings, the two output sides must be
        // bit-identical.
        ASSERT_EQ(out.left[static_cast<size_t>(i)], out.right[static_cast<size_t>(i)]);
    }
    // A value below -60 dB means the residual RMS is under a thousandth of the reference RMS.
    EXPECT_LT(toDb(rms(residual) / rms(reference)), -60.0);
}

TEST(EngineFrame, DryPathIsTheGainedInputDelayedByTheLatency)
{
    for (const double rate : {44100.0, 96000.0})
    {
        // With mix at 0 only the dry path is heard. The net gain is 6 - 9 = -3 dB, about 0.708.
        auto engine = makeEngine(rate, {{"mix", 0.0f}, {"inputDb", 6.0f}, {"outputDb", -9.0f}});
        const int n = 20000;
        const Signal left = whiteNoise(n, 0.2f, 7);
        const Signal right = sine(440.0, rate, n, 0.3f);
        // A block size of 333 does not divide the latency, so block edges fall at varied points of
        // the delay rings.
        const auto out = runEngine(*engine, left, right, 333);
        const int latency = engine->latencySamples();
        const float gain = std::pow(10.0f, (6.0f - 9.0f) / 20.0f);
        for (int i = 0; i < n; ++i)
        {
            // Until the latency has passed, the dry ring still returns its initial zeros.
            const float expectL =
                i >= latency ? left[static_cast<size_t>(i - latency)] * gain : 0.0f;
            const float expectR =
                i >= latency ? right[static_cast<size_t>(i - latency)] * gain : 0.0f;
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
    // Running latency + 1000 samples of the constant first fills the dry ring, so the gain changes
    // below start from a steady level.
    const Signal settle = constant(latency + 1000, 0.5f);
    runEngine(*engine, settle, settle, 256);

    struct Case
    {
        const char* id;
        float db;
    };
    float previousGain = 1.0f;
    // The cases run in order on one engine. The input gain case therefore starts from the -20 dB
    // left by the first case, and its target is 0.1 × 3.98 ≈ 0.398.
    for (const Case c : {Case{"outputDb", -20.0f}, Case{"inputDb", 12.0f}})
    {
        engine->setParameter(c.id, c.db);
        const int n = 48000;
        const Signal in = constant(n, 0.5f);
        const auto out = runEngine(*engine, in, in, 100);
        // Input gain acts before the latency-matched dry path, output gain after it.
        const int start = std::string(c.id) == "inputDb" ? latency : 0;
        const float targetGain = previousGain * std::pow(10.0f, c.db / 20.0f);
        // This is a one-pole glide: after one time constant the gain has covered 1 - 1/e, about 63
        // %, of the way. At 48 kHz tau is 0.030 × 48000 = 1440 samples, checked at index start +
        // 1439.
        const float afterOneTau = targetGain + (previousGain - targetGain) * std::exp(-1.0f);
        const int tau = static_cast<int>(0.030 * rate);
        EXPECT_NEAR(out.left[static_cast<size_t>(start + tau - 1)] / 0.5f, afterOneTau,
                    0.01f * std::fabs(previousGain - targetGain))
            << c.id;
        EXPECT_NEAR(out.left[static_cast<size_t>(n - 1)] / 0.5f, targetGain, 1e-4f) << c.id;
        // Ten samples in, the gain must have left its old value but not yet reached the new one,
        // which rules out both an instant jump and no change at all.
        EXPECT_GT(out.left[static_cast<size_t>(start + 10)] / 0.5f,
                  std::min(previousGain, targetGain))
            << c.id;
        EXPECT_LT(out.left[static_cast<size_t>(start + 10)] / 0.5f,
                  std::max(previousGain, targetGain))
            << c.id;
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
    // Values up to about 0.9 pass unchanged, 1.0 is already bent to 0.99645, and the curve
    // approaches 1.2 for huge inputs. The curve is odd-symmetric.
    for (const Case c :
         {Case{1.0f, 0.99645f}, Case{2.0f, 1.19961f}, Case{-2.0f, -1.19961f}, Case{0.9f, 0.9f},
          Case{0.5f, 0.5f}, Case{-0.89f, -0.89f}, Case{1e30f, 1.2f}})
        EXPECT_NEAR(VoiceEngine::safetyClip(c.in), c.out, 2e-5f) << c.in;
    // Non-finite input yields 0 rather than a clipped value.
    EXPECT_EQ(VoiceEngine::safetyClip(std::nanf("")), 0.0f);
    EXPECT_EQ(VoiceEngine::safetyClip(INFINITY), 0.0f);
    EXPECT_EQ(VoiceEngine::safetyClip(-INFINITY), 0.0f);
}

TEST(EngineFrame, SetParameterStoresByExactId)
{
    // No prepare() is called; this test only reads and writes params.
    VoiceEngine engine;
    // Every float ID lands in its own field.
    struct FloatCase
    {
        const char* id;
        // A pointer to member lets one loop read and write any float field of EngineParams.
        float EngineParams::*field;
    };
    const FloatCase floats[] = {
        {"inputDb", &EngineParams::inputDb},
        {"pitch", &EngineParams::pitch},
        {"formant", &EngineParams::formant},
        {"whisper", &EngineParams::whisper},
        {"layerPitch", &EngineParams::layerPitch},
        {"layerFormant", &EngineParams::layerFormant},
        {"layerLevel", &EngineParams::layerLevel},
        {"growl", &EngineParams::growl},
        {"rasp", &EngineParams::rasp},
        {"ringMix", &EngineParams::ringMix},
        {"ringFreq", &EngineParams::ringFreq},
        {"distDrive", &EngineParams::distDrive},
        {"cutoff", &EngineParams::cutoff},
        {"resonance", &EngineParams::resonance},
        {"wobble", &EngineParams::wobble},
        {"legion", &EngineParams::legion},
        {"legionSpread", &EngineParams::legionSpread},
        {"reverseMix", &EngineParams::reverseMix},
        {"reverseLength", &EngineParams::reverseLength},
        {"delayMix", &EngineParams::delayMix},
        {"delayTime", &EngineParams::delayTime},
        {"delayFeedback", &EngineParams::delayFeedback},
        {"reverbMix", &EngineParams::reverbMix},
        {"reverbSize", &EngineParams::reverbSize},
        {"mix", &EngineParams::mix},
        {"outputDb", &EngineParams::outputDb},
        {"lofi", &EngineParams::lofi},
        {"lofiNoise", &EngineParams::lofiNoise},
    };
    // Each id gets a distinct value (1000.25, 1001.25, …), so a write landing in a neighbouring
    // field would be caught.
    float value = 1000.25f;
    for (const auto& c : floats)
    {
        const EngineParams before = engine.params;
        engine.setParameter(c.id, value);
        EXPECT_EQ(engine.params.*c.field, value) << c.id;
        // Nothing else moved.
        EngineParams expected = before;
        expected.*c.field = value;
        // memcmp compares the raw bytes of the whole struct. Expected is a copy of before with one
        // field changed, so any other differing byte reveals a stray write.
        EXPECT_EQ(std::memcmp(&expected, &engine.params, sizeof(EngineParams)), 0) << c.id;
        value += 1.0f;
    }

    struct IntCase
    {
        const char* id;
        float value;
        int32_t stored;
    };
    // The expectations fit adding 0.5 and truncating toward zero: 2.6 → 3, -0.7 → 0, -1.6 → -1.
    // 0.49999997 must stay 0, so that sum may not round up to 1.0.
    for (const IntCase c : {IntCase{"distType", 2.4f, 2}, IntCase{"distType", 2.6f, 3},
                            IntCase{"filterType", 0.49f, 0}, IntCase{"filterType", 0.49999997f, 0},
                            IntCase{"delayType", 3.0f, 3}, IntCase{"delayType", -0.7f, 0},
                            IntCase{"delayType", -1.6f, -1}, IntCase{"distType", 7.0f, 7}})
    {
        engine.setParameter(c.id, c.value);
        const int32_t stored = std::string(c.id) == "distType"     ? engine.params.distType
                               : std::string(c.id) == "filterType" ? engine.params.filterType
                                                                   : engine.params.delayType;
        EXPECT_EQ(stored, c.stored) << c.id << " " << c.value;
    }
}

TEST(EngineFrame, SetParameterIgnoresUnknownIdsAndNonFiniteValues)
{
    VoiceEngine engine;
    engine.setParameter("mix", 0.5f);
    EXPECT_EQ(engine.params.mix, 0.5f);
    engine.setParameter("pitch", 5.0f);
    engine.setParameter("distType", 2.0f);
    const EngineParams before = engine.params;
    // Ids must match exactly. Changed case, a trailing space, a prefix match and an empty string
    // must all leave params untouched, as must the null id below.
    for (const char* id : {"Mix", "stutterOn", "step0", "mix ", "", "pitchX", "PITCH"})
        engine.setParameter(id, 0.125f);
    engine.setParameter(nullptr, 0.125f);
    // Non-finite values are rejected for float ids and int ids alike.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        engine.setParameter("pitch", bad);
        engine.setParameter("formant", bad);
        engine.setParameter("distType", bad);
    }
    EXPECT_EQ(std::memcmp(&before, &engine.params, sizeof(EngineParams)), 0);
    // Values far outside the int range saturate instead of overflowing.
    engine.setParameter("filterType", 1e20f);
    // 1e20 is beyond the int32 range. The stored value only needs to be large with the right sign,
    // not an exact limit.
    EXPECT_GT(engine.params.filterType, 1000000);
    engine.setParameter("filterType", -1e20f);
    EXPECT_LT(engine.params.filterType, -1000000);
}

TEST(EngineFrame, MonoBufferGetsTheAverageOfBothSides)
{
    const double rate = 48000;
    const int n = 12000;
    const Signal in = sawtooth(130.0, rate, n, 0.4f, 6000.0);
    // Settings with stereo stages, so the two sides can differ once those stages run.
    const std::initializer_list<ParameterSetting> settings = {
        {"pitch", 3.0f},     {"legion", 0.8f}, {"delayMix", 0.5f},
        {"reverbMix", 0.4f}, {"mix", 0.7f},    {"inputDb", 6.0f}};
    auto stereo = makeEngine(rate, settings);
    auto mono = makeEngine(rate, settings);
    const auto reference = runEngine(*stereo, in, in, 256);
    // The mono run passes the same buffer to process() as both left and right, so the engine reads
    // and writes through aliased pointers.
    Signal buffer = in;
    for (int pos = 0; pos < n; pos += 256)
        mono->process(buffer.data() + pos, buffer.data() + pos, std::min(256, n - pos));
    for (int i = 0; i < n; ++i)
    {
        const size_t k = static_cast<size_t>(i);
        // Exact equality: the in-place mono result must be the float average of the stereo twin's
        // two sides.
        ASSERT_EQ(buffer[k], (reference.left[k] + reference.right[k]) * 0.5f) << i;
    }
    // The second half must carry signal, so the equality is not between two silences.
    EXPECT_GT(rms(buffer, n / 2, n), 0.05);
}

TEST(EngineFrame, NonFiniteInputIsTakenAsSilence)
{
    const double rate = 48000;
    const int n = 40000;
    const Signal in = sawtooth(170.0, rate, n, 0.4f, 6000.0);
    for (const float pitch : {0.0f, 7.0f})
    {
        const std::initializer_list<ParameterSetting> settings = {
            {"pitch", pitch}, {"layerLevel", 0.5f}, {"mix", 0.8f}};
        Signal poisonedLeft = in, poisonedRight = in, zeroedLeft = in, zeroedRight = in;
        const float bad[] = {std::nanf(""), INFINITY, -INFINITY, std::nanf("")};
        for (int i = 0; i < 4; ++i)
        {
            // Four bad samples sit at 5000, 5007, 5014 and 5021 on the left, and one sample later
            // on the right in reverse order, so each side sees a different mix of NaN and
            // infinities.
            const size_t at = static_cast<size_t>(5000 + 7 * i);
            poisonedLeft[at] = bad[i];
            poisonedRight[at + 1] = bad[3 - i];
            // The clean twin gets zeros at exactly the poisoned positions.
            zeroedLeft[at] = 0.0f;
            zeroedRight[at + 1] = 0.0f;
        }
        auto poisoned = makeEngine(rate, settings);
        auto clean = makeEngine(rate, settings);
        const auto a = runEngine(*poisoned, poisonedLeft, poisonedRight);
        const auto b = runEngine(*clean, zeroedLeft, zeroedRight);
        EXPECT_TRUE(allFinite(a.left) && allFinite(a.right)) << pitch;
        // Bit equality with the zeroed run shows that non-finite samples act as 0 and leave no
        // trace in any stage's state.
        EXPECT_EQ(a.left, b.left) << pitch;
        EXPECT_EQ(a.right, b.right) << pitch;
        // And the voice really comes back.
        EXPECT_GT(rms(a.left, n - 10000, n), 0.05) << pitch;
    }
}

TEST(EngineFrame, OutputDoesNotDependOnTheBlockSizes)
{
    const double rate = 48000;
    const int n = 30000;
    const Signal left = sawtooth(190.0, rate, n, 0.4f, 6000.0);
    const Signal right = whiteNoise(n, 0.1f, 99);
    const std::initializer_list<ParameterSetting> settings = {
        {"pitch", 7.0f},      {"formant", -3.0f},     {"whisper", 0.3f},
        {"layerLevel", 0.6f}, {"layerPitch", -12.0f}, {"mix", 0.8f}};
    auto referenceEngine = makeEngine(rate, settings);
    // The reference runs in blocks of 512. Every other run must match it within 1e-6.
    const auto reference = runEngine(*referenceEngine, left, right, 512);

    const auto compare = [&](const StereoSignal& out, const std::string& label)
    {
        double worst = 0.0;
        for (size_t i = 0; i < reference.left.size(); ++i)
        {
            worst =
                std::max(worst, static_cast<double>(std::fabs(out.left[i] - reference.left[i])));
            worst =
                std::max(worst, static_cast<double>(std::fabs(out.right[i] - reference.right[i])));
        }
        EXPECT_LE(worst, 1e-6) << label;
    };
    for (const int block : {1, 32, 4096})
    {
        auto engine = makeEngine(rate, settings);
        compare(runEngine(*engine, left, right, block), "block " + std::to_string(block));
    }

    // Irregular sizes, with empty and negative-length calls in between.
    auto engine = makeEngine(rate, settings);
    StereoSignal out{left, right};
    // A fixed seed makes the irregular sizes, 1 to 1500 samples, repeat on every run.
    XorShift32 sizes{2024u};
    int pos = 0;
    int call = 0;
    while (pos < n)
    {
        const int size = std::min(static_cast<int>(sizes.next() % 1500u) + 1, n - pos);
        engine->process(out.left.data() + pos, out.right.data() + pos, size);
        pos += size;
        // Every third call adds an extra call at the current position. Call 3, 9, … get length -64
        // and call 6, 12, … get length 0; neither may alter state or write output.
        if (++call % 3 == 0)
            engine->process(out.left.data() + pos, out.right.data() + pos, call % 2 == 0 ? 0 : -64);
    }
    compare(out, "irregular");
}

TEST(EngineFrame, FreshEnginesAreBitIdentical)
{
    const double rate = 44100;
    const int n = 20000;
    const Signal left = sawtooth(150.0, rate, n, 0.4f, 6000.0);
    const Signal right = whiteNoise(n, 0.2f, 5);
    const std::initializer_list<ParameterSetting> settings = {
        {"pitch", -5.0f}, {"whisper", 0.7f}, {"layerLevel", 0.4f}, {"formant", 4.0f}};
    auto a = makeEngine(rate, settings);
    auto b = makeEngine(rate, settings);
    // Both engines use 300-sample blocks. memcmp demands bit identity, so any random generator
    // must start from the same state in every fresh engine.
    const auto outA = runEngine(*a, left, right, 300);
    const auto outB = runEngine(*b, left, right, 300);
    ASSERT_EQ(outA.left.size(), outB.left.size());
    EXPECT_EQ(std::memcmp(outA.left.data(), outB.left.data(), outA.left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(outA.right.data(), outB.right.data(), outA.right.size() * sizeof(float)),
              0);
    EXPECT_GT(rms(outA.left, n / 2, n), 0.05);
}

TEST(EngineFrame, EmptyAndNegativeBlocksOnlyMoveThePosition)
{
    auto engine = makeEngine(48000);
    // setHostTiming passes the tempo, the playing flag and a host position. Even the zero-length
    // call must take up that position, giving the expected 904.
    engine->performance.setHostTiming(120.0, true, 5000.0);
    float sample = 0.5f;
    engine->process(&sample, &sample, 0);
    EXPECT_DOUBLE_EQ(engine->performance.runningPpq, 904.0);
    // A negative length must not move the position again, touch the sample, or advance the
    // vocoder's write index past frameStart.
    engine->process(&sample, &sample, -100);
    EXPECT_DOUBLE_EQ(engine->performance.runningPpq, 904.0);
    EXPECT_EQ(sample, 0.5f);
    EXPECT_EQ(engine->vocoder.writeIndex, engine->vocoder.frameStart);

    // With the host stopped, the position runs on by itself: 24000 samples at 48 kHz are 0.5 s,
    // one beat at 120 bpm, so 10 becomes 11.
    engine->performance.runningPpq = 10.0;
    engine->performance.setHostTiming(120.0, false, 0.0);
    std::vector<float> block(24000, 0.0f);
    engine->process(block.data(), block.data(), 24000);
    EXPECT_DOUBLE_EQ(engine->performance.runningPpq, 11.0);
}

TEST(EngineFrame, VocoderRatiosFollowPitchAndFormant)
{
    auto engine = makeEngine(48000, {{"pitch", 30.0f},
                                     {"layerPitch", -24.0f},
                                     {"formant", 5.0f},
                                     {"layerFormant", -12.0f},
                                     {"whisper", 0.25f}});
    float sample = 0.0f;
    // One processed sample is enough for the vocoder to turn the current parameters into ratios.
    engine->process(&sample, &sample, 1);
    // Ratios are 2^(semitones/12): 30 gives about 5.66, -24 gives 0.25 and -12 gives 0.5. The
    // layer ratios are absolute, not scaled by the main ones.
    EXPECT_NEAR(engine->vocoder.mainRatio, std::pow(2.0, 30.0 / 12.0), 1e-5);
    EXPECT_NEAR(engine->vocoder.layerRatio, 0.25, 1e-7);
    EXPECT_NEAR(engine->vocoder.mainFormantRatio, std::pow(2.0, 5.0 / 12.0), 1e-6);
    EXPECT_NEAR(engine->vocoder.layerFormantRatio, 0.5, 1e-7);
    EXPECT_EQ(engine->vocoder.whisperAmount, 0.25f);
}
