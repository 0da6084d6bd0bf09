// Wobble, legion and reverse echoes: delays and gains measured on clicks and tones fed to
// the stages of a prepared engine, channel identity and silence through the whole engine.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
constexpr double rate = 48000.0;

// Shadows the shared helper with a fixed 48 kHz rate; makeStageEngine supplies the engine whose
// stages these tests drive directly.
std::unique_ptr<VoiceEngine> makeEngine(std::initializer_list<ParameterSetting> settings = {})
{
    return makeStageEngine(rate, settings);
}

// Holds a modulation source at one value: no new target for the length of any test.
void holdSource(RandomLfo& lfo, float value)
{
    // Setting value and target alike leaves the source nothing to glide toward.
    lfo.value = value;
    lfo.target = value;
    lfo.counter = 1 << 30;
}

// Position of a click spread by linear interpolation: the value-weighted mean index.
double centroid(const Signal& x, int begin, int end)
{
    double weighted = 0.0;
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
    {
        weighted += static_cast<double>(i) * x[static_cast<size_t>(i)];
        sum += x[static_cast<size_t>(i)];
    }
    // Returns -1 when the span sums to zero, a position no delay check here would accept.
    return sum != 0.0 ? weighted / sum : -1.0;
}

double sum(const Signal& x, int begin, int end)
{
    double total = 0.0;
    for (int i = begin; i < end; ++i)
        total += x[static_cast<size_t>(i)];
    return total;
}

double energy(const Signal& x, int begin, int end)
{
    double total = 0.0;
    // The end is clamped to the signal size, so a window running past the end is summed only up to
    // it.
    for (int i = begin; i < std::min(end, static_cast<int>(x.size())); ++i)
        total += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return total;
}

StereoSignal runLegion(VoiceEngine& engine, const Signal& in)
{
    // Legion takes one mono sample and writes both sides.
    StereoSignal out{Signal(in.size()), Signal(in.size())};
    for (size_t i = 0; i < in.size(); ++i)
        engine.legion.process(in[i], out.left[i], out.right[i]);
    return out;
}

StereoSignal runReverse(VoiceEngine& engine, const Signal& in)
{
    // Reverse works in place, so both sides start as copies of the input.
    StereoSignal out{in, in};
    for (size_t i = 0; i < in.size(); ++i)
        engine.reverse.process(out.left[i], out.right[i]);
    return out;
}

// Pan per voice, alternating sides and widening. With side gains of 0.5 ∓ pan, ±0.5 puts a voice
// fully on one side.
const float legionPan[6] = {-0.2f, 0.2f, -0.35f, 0.35f, -0.5f, 0.5f};
double legionBaseSeconds(int k)
{
    // Base delay of voice k is 11 ms plus 8.5 ms per voice: from 11 ms (528 samples at 48 kHz) up
    // to 53.5 ms (2568 samples).
    return 0.011 + 0.0085 * k;
}
} // namespace

TEST(ModulationStages, SilenceInGivesExactSilenceOutWithEachStageFullyOn)
{
    struct Setting
    {
        const char* name;
        std::vector<ParameterSetting> parameters;
    };
    const std::vector<Setting> settings = {
        {"wobble", {{"wobble", 1.0f}}},
        {"legion", {{"legion", 1.0f}, {"legionSpread", 1.0f}}},
        {"reverse", {{"reverseMix", 1.0f}, {"reverseLength", 0.1f}}},
        {"all three",
         {{"wobble", 1.0f}, {"legion", 1.0f}, {"reverseMix", 1.0f}, {"reverseLength", 0.1f}}},
    };
    for (const auto& setting : settings)
    {
        // 12000 samples of silence run through the whole engine in blocks of 480. Any non-zero
        // sample means a stage adds offset or noise.
        const auto out = renderSilence(rate, setting.parameters, 12000, 480);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_EQ(out.left[i], 0.0f) << setting.name << " at " << i;
            ASSERT_EQ(out.right[i], 0.0f) << setting.name << " at " << i;
        }
    }
}

TEST(ModulationStages, WobbleDelayWithItsSourcesAtTheExtremes)
{
    struct Case
    {
        float wobble;
        float source;
        double delayMs;
        double delayedShare;
    };
    // 8 ms plus 0.6 w ms (sources at -1) to 6 w ms (sources at +1); the delayed copy replaces
    // the voice fully from w = 0.5 on. A wobble of 4 acts as 1.
    for (const Case c :
         {Case{1.0f, -1.0f, 8.6, 1.0}, Case{1.0f, 1.0f, 14.0, 1.0}, Case{0.5f, 1.0f, 11.0, 1.0},
          Case{0.25f, 1.0f, 9.5, 0.5}, Case{4.0f, 1.0f, 14.0, 1.0}})
    {
        // Worked cases: at w = 1, delays run from 8 + 0.6 = 8.6 ms to 8 + 6 = 14 ms (672 samples).
        // At w = 0.5 with sources at +1, the delay is 8 + 3 = 11 ms. At w = 0.25 it is 9.5 ms,
        // with only half the voice replaced.
        auto engine = makeEngine({{"wobble", c.wobble}});
        holdSource(engine->wobble.fastLfo, c.source);
        holdSource(engine->wobble.slowLfo, c.source);
        const Signal in = impulse(2000, 0);
        Signal out(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = engine->wobble.process(in[i]);
        SCOPED_TRACE(testing::Message() << "wobble " << c.wobble << " sources " << c.source);
        // The first output sample is the undelayed share of the click: 0 when the voice is fully
        // replaced, 0.5 at w = 0.25.
        EXPECT_FLOAT_EQ(out[0], static_cast<float>(1.0 - c.delayedShare));
        // readDelayed(d) right after the write returns the sample of d - 1 samples ago.
        EXPECT_NEAR(centroid(out, 1, 2000) + 1.0, c.delayMs * 0.001 * rate, 0.01);
        // The delayed copy keeps the click's total area, even when interpolation spreads it over
        // two samples.
        EXPECT_NEAR(sum(out, 1, 2000), c.delayedShare, 1e-5);
    }
}

TEST(ModulationStages, WobbleDelayStaysInItsRangeWhileModulated)
{
    auto engine = makeEngine({{"wobble", 1.0f}});
    const int spacing = 1024;
    const int clicks = 140;
    // 140 clicks sit 1024 samples apart. The longest delay, 672 samples, keeps every echo inside
    // its own window.
    Signal in(static_cast<size_t>(spacing * clicks), 0.0f);
    for (int c = 0; c < clicks; ++c)
        in[static_cast<size_t>(c * spacing)] = 1.0f;
    Signal out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = engine->wobble.process(in[i]);

    double shortest = 1e9;
    double longest = 0.0;
    for (int c = 0; c < clicks; ++c)
    {
        const int begin = c * spacing;
        const double delayMs =
            (centroid(out, begin, begin + spacing) - begin + 1.0) / rate * 1000.0;
        ASSERT_GE(delayMs, 8.6 - 0.05) << c;
        ASSERT_LE(delayMs, 14.0 + 0.05) << c;
        ASSERT_NEAR(sum(out, begin, begin + spacing), 1.0, 0.05) << c;
        shortest = std::min(shortest, delayMs);
        longest = std::max(longest, delayMs);
    }
    // The pitch has to waver: the delay really moves.
    EXPECT_GT(longest - shortest, 1.0);
}

TEST(ModulationStages, WobbleOffPassesTheVoiceWhileItsSourcesRun)
{
    auto engine = makeEngine({{"wobble", 0.0f}});
    const Signal in = sawtooth(180.0, rate, 9600, 0.5f);
    Signal out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = engine->wobble.process(in[i]);
    EXPECT_EQ(out, in);
    // The sources have moved off 0 and the line has recorded the last input, so the stage keeps
    // running while it passes the voice unchanged.
    EXPECT_NE(engine->wobble.fastLfo.value, 0.0f);
    EXPECT_NE(engine->wobble.slowLfo.value, 0.0f);
    EXPECT_EQ(engine->wobble.line.readDelayed(1.0f), in.back());
}

TEST(ModulationStages, LegionTapDelaysAndSideGainsOnAnImpulse)
{
    auto engine = makeEngine({{"legion", 1.0f}, {"legionSpread", 0.0f}});
    const int n = 3000;
    const auto out = runLegion(*engine, impulse(n, 0));
    // Dry part at 1 - 0.3 a.
    EXPECT_FLOAT_EQ(out.left[0], 0.7f);
    EXPECT_FLOAT_EQ(out.right[0], 0.7f);

    // With no spread each voice sits within 1.5 ms of its base delay.
    const int wander = static_cast<int>(0.0015 * rate) + 2;
    // wander is 72 + 2 = 74 samples. inTap marks every sample where a dry or delayed click may
    // land.
    std::vector<bool> inTap(static_cast<size_t>(n), false);
    // Sample 0 holds the dry click.
    inTap[0] = true;
    for (int k = 0; k < 6; ++k)
    {
        // Subtracting 1 accounts for the read offset, as in the wobble test: voice 0 sits at 528 -
        // 1 = 527.
        const int base = static_cast<int>(std::lround(legionBaseSeconds(k) * rate)) - 1;
        const int begin = base - wander;
        const int end = base + wander + 1;
        for (int i = begin; i < end; ++i)
            inTap[static_cast<size_t>(i)] = true;
        SCOPED_TRACE(testing::Message() << "voice " << k);
        // The side gains are 0.55 × (0.5 ∓ pan); voice 0, for example, gets 0.385 on the left and
        // 0.165 on the right.
        const double leftGain = sum(out.left, begin, end);
        const double rightGain = sum(out.right, begin, end);
        // The wandering read head stretches the click a little (a Doppler factor near 1).
        EXPECT_NEAR(leftGain, 0.55 * (0.5 - legionPan[k]), 1e-3);
        EXPECT_NEAR(rightGain, 0.55 * (0.5 + legionPan[k]), 1e-3);
        const double where =
            k % 2 == 0 ? centroid(out.left, begin, end) : centroid(out.right, begin, end);
        EXPECT_NEAR(where, base, wander);
    }
    // Voices 4 and 5 are hard left and hard right.
    const int base4 = static_cast<int>(std::lround(legionBaseSeconds(4) * rate)) - 1;
    const int base5 = static_cast<int>(std::lround(legionBaseSeconds(5) * rate)) - 1;
    EXPECT_EQ(energy(out.right, base4 - wander, base4 + wander + 1), 0.0);
    EXPECT_EQ(energy(out.left, base5 - wander, base5 + wander + 1), 0.0);
    // Nothing between the taps.
    for (int i = 0; i < n; ++i)
    {
        if (inTap[static_cast<size_t>(i)])
            continue;
        ASSERT_EQ(out.left[static_cast<size_t>(i)], 0.0f) << i;
        ASSERT_EQ(out.right[static_cast<size_t>(i)], 0.0f) << i;
    }
}

TEST(ModulationStages, LegionSpreadSetsTheModulationDepth)
{
    struct Case
    {
        float spread;
        float source;
        double depthSeconds;
    };
    // 1.5 ms of modulation at no spread to 10.5 ms at full spread; a spread of 3 acts as 1
    // (it would otherwise read past the end of the line).
    for (const Case c :
         {Case{0.0f, 1.0f, 0.0015}, Case{0.0f, -1.0f, 0.0015}, Case{1.0f, 1.0f, 0.0105},
          Case{1.0f, -1.0f, 0.0105}, Case{3.0f, 1.0f, 0.0105}})
    {
        auto engine = makeEngine({{"legion", 1.0f}, {"legionSpread", c.spread}});
        // All six sources are held at the same extreme, so every voice sits at its base delay plus
        // or minus the full depth.
        for (auto& lfo : engine->legion.lfos)
            holdSource(lfo, c.source);
        const auto out = runLegion(*engine, impulse(4000, 0));
        for (int k = 0; k < 6; ++k)
        {
            // At full spread with the source at +1, voice 5 reads 53.5 + 10.5 = 64 ms, which is
            // 3072 samples and fits inside the 4000-sample run.
            const double delay = (legionBaseSeconds(k) + c.source * c.depthSeconds) * rate;
            // Truncation then -1 locates the window; the centroid search spans 17 samples around
            // it.
            const int centre = static_cast<int>(delay) - 1;
            const Signal& side = k % 2 == 0 ? out.left : out.right;
            EXPECT_NEAR(centroid(side, centre - 8, centre + 9) + 1.0, delay, 0.05)
                << "spread " << c.spread << " source " << c.source << " voice " << k;
        }
    }
}

TEST(ModulationStages, LegionOffGivesTheMonoVoiceOnBothSidesAndPausesItsSources)
{
    auto engine = makeEngine({{"legion", 0.0f}});
    const Signal in = sawtooth(150.0, rate, 4800, 0.5f);
    const auto out = runLegion(*engine, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, in);
    // The sources are paused, not just muted: value and counter stay at their initial 0.
    for (const auto& lfo : engine->legion.lfos)
    {
        EXPECT_EQ(lfo.value, 0.0f);
        EXPECT_EQ(lfo.counter, 0);
    }
}

TEST(ModulationStages, LegionAtZeroKeepsTheChannelsBitIdenticalThroughTheEngine)
{
    const Signal in = sawtooth(130.0, rate, 24000, 0.4f);
    for (const float legion : {0.0f, 0.6f})
    {
        VoiceEngine engine;
        // Many stages are switched on, so any of them treating the sides differently with legion
        // at 0 would break the equality.
        prepareEngine(engine, rate,
                      {{"growl", 0.7f},
                       {"rasp", 0.5f},
                       {"ringMix", 0.4f},
                       {"distType", 3.0f},
                       {"distDrive", 0.6f},
                       {"filterType", 2.0f},
                       {"wobble", 0.5f},
                       {"legion", legion}});
        const auto out = runEngine(engine, in, in);
        ASSERT_TRUE(allFinite(out.left) && allFinite(out.right));
        const int start = engine.latencySamples();
        // Measured after the latency, so the sides carry real signal.
        ASSERT_GT(rms(out.left, start), 0.01);
        if (legion == 0.0f)
        {
            EXPECT_EQ(out.left, out.right);
        }
        else
        {
            // The doubler's sides differ; the difference carries real level.
            Signal difference(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                difference[i] = out.left[i] - out.right[i];
            EXPECT_GT(rms(difference, start), 0.01);
        }
    }
}

TEST(ModulationStages, ReverseEchoesKeepTheToneFrequency)
{
    // The left heads play the past backwards at normal speed. The right heads read 3 % further
    // back, so they sweep 6 % faster and their echoes sit a semitone higher.
    for (const float mix : {0.3f, 1.0f})
    {
        auto engine = makeEngine({{"reverseMix", mix}, {"reverseLength", 0.2f}});
        const int toneLength = 14400;
        Signal in = sine(440.0, rate, toneLength, 0.5f);
        in.resize(static_cast<size_t>(toneLength + 14400), 0.0f);
        const auto out = runReverse(*engine, in);
        // The right heads sweep at 2 × 1.03 - 1 = 1.06 times normal speed, so 440 Hz comes back at
        // about 466 Hz.
        for (const auto& [signal, speed] :
             {std::pair{&out.left, 1.0}, std::pair{&out.right, 2.0 * 1.03 - 1.0}})
        {
            SCOPED_TRACE(testing::Message() << "mix " << mix << " speed " << speed);
            // The span is 2400 to 7200 samples after the tone stops, so only echoes of the
            // recorded tone remain.
            const int begin = toneLength + 2400;
            const int end = toneLength + 7200;
            EXPECT_GT(rms(*signal, begin, end), 0.1 * mix);
            EXPECT_NEAR(fundamentalHz(*signal, rate, begin, end, 100.0, 1500.0), 440.0 * speed,
                        0.01 * 440.0 * speed);
            EXPECT_TRUE(allFinite(*signal));
        }
    }
}

TEST(ModulationStages, ReverseEchoesArriveWithinTheWindowBound)
{
    for (const float lengthSeconds : {0.1f, 0.3f})
    {
        // A small mix keeps the fed-back second generation far below the first echoes.
        auto engine = makeEngine({{"reverseMix", 0.01f}, {"reverseLength", lengthSeconds}});
        // 0.1 s is 4800 samples, which makes the left bound 9602 samples and the right bound about
        // 9893.
        const double window = lengthSeconds * rate;
        const int click = 100;
        // 4.5 windows leave room past the bound to catch any late arrival.
        const int n = click + static_cast<int>(4.5 * window);
        const auto out = runReverse(*engine, impulse(n, click));
        struct Side
        {
            const Signal* signal;
            double bound; // the longest delay a head reads
        };
        for (const Side side :
             {Side{&out.left, 2 * window + 2}, Side{&out.right, (2 * window + 2) * 1.03 + 3}})
        {
            SCOPED_TRACE(testing::Message()
                         << "length " << lengthSeconds << " bound " << side.bound);
            const int last = click + static_cast<int>(std::ceil(side.bound)) + 1;
            const double echoes = energy(*side.signal, click + 1, last);
            EXPECT_GT(echoes, 1e-6);
            EXPECT_LT(energy(*side.signal, last, n), 1e-4 * echoes);
            // No echo before two samples.
            EXPECT_EQ(energy(*side.signal, click + 1, click + 2), 0.0);
        }
    }
}

TEST(ModulationStages, ReverseFeedbackRepeatsTheEchoesAndDecays)
{
    auto engine = makeEngine({{"reverseMix", 1.0f}, {"reverseLength", 0.1f}});
    // One feedback generation lasts 2 windows plus 3 samples: 9603 samples at 0.1 s, eight of them
    // in the run.
    const int period = static_cast<int>(2 * 0.1 * rate) + 3;
    const int n = 8 * period;
    const auto out = runReverse(*engine, impulse(n, 0));
    double previous = energy(out.left, 1, period);
    for (int g = 1; g < 8; ++g)
    {
        const double current = energy(out.left, g * period, (g + 1) * period);
        EXPECT_GT(current, 0.0) << g;
        // Each generation must carry under half the previous one's energy, so the feedback loop
        // decays.
        EXPECT_LT(current, 0.5 * previous) << g;
        previous = current;
    }
}

TEST(ModulationStages, ReverseHeadsJumpWithoutClicks)
{
    // Each head jumps back once per cycle; its window is closed there, so the echoes of a
    // steady tone stay as smooth as a tone of their own level.
    const double toneHz = 440.0;
    auto engine = makeEngine({{"reverseMix", 0.5f}, {"reverseLength", 0.1f}});
    const Signal in = sine(toneHz, rate, 48000, 0.5f);
    const auto out = runReverse(*engine, in);
    for (const auto& [signal, speed] :
         {std::pair{&out.left, 1.0}, std::pair{&out.right, 2.0 * 1.03 - 1.0}})
    {
        Signal echo(in.size());
        // The difference from the input isolates what the stage adds to the tone.
        for (size_t i = 0; i < in.size(); ++i)
            echo[i] = (*signal)[i] - in[i];
        const int begin = 24000;
        double steepest = 0.0;
        for (int i = begin + 1; i < static_cast<int>(echo.size()); ++i)
            steepest =
                std::max(steepest, std::fabs(static_cast<double>(echo[static_cast<size_t>(i)]) -
                                             echo[static_cast<size_t>(i - 1)]));
        // This is the largest slope of a sine with the echo's peak amplitude and frequency, A × 2π
        // f / rate. A jump of the read head would exceed 1.5 times this slope.
        const double toneSlope = peak(echo, begin) * 2.0 * 3.14159265 * toneHz * speed / rate;
        EXPECT_GT(peak(echo, begin), 0.1) << speed;
        EXPECT_LT(steepest, 1.5 * toneSlope) << speed;
    }
}

TEST(ModulationStages, ReverseAtZeroMixPassesWhileTheLinesKeepRecording)
{
    auto engine = makeEngine({{"reverseMix", 0.0f}, {"reverseLength", 0.2f}});
    const Signal tone = sine(440.0, rate, 14400, 0.5f);
    const auto passed = runReverse(*engine, tone);
    EXPECT_EQ(passed.left, tone);
    EXPECT_EQ(passed.right, tone);

    // Raising the mix brings in echoes of what was recorded meanwhile.
    engine->reverse.mixSmoother.snap(1.0f);
    // With the mix snapped to 1 and no glide, echoes of the tone recorded while the mix was 0
    // appear from the first silent sample.
    const auto echoes = runReverse(*engine, silence(4800));
    EXPECT_GT(toneAmplitude(echoes.left, 440.0, rate, 0, 4800), 0.1);
    EXPECT_NEAR(fundamentalHz(echoes.left, rate, 0, 4800, 100.0, 1500.0), 440.0, 4.0);
    // The right echoes sit a semitone higher, so only their level is checked.
    EXPECT_GT(rms(echoes.right, 0, 4800), 0.1);
}

TEST(ModulationStages, ReverseLengthIsHeldToItsRange)
{
    struct Case
    {
        float length;
        float seconds;
    };
    // Lengths are clamped to 0.1 s to 1.5 s: 2 becomes 1.5 s (72000 samples at 48 kHz) and 0.05
    // becomes 0.1 s (4800 samples).
    for (const Case c : {Case{2.0f, 1.5f}, Case{0.05f, 0.1f}, Case{0.5f, 0.5f}})
    {
        auto engine = makeEngine({{"reverseLength", c.length}});
        EXPECT_FLOAT_EQ(engine->reverse.window, c.seconds * 48000.0f);
        EXPECT_FLOAT_EQ(engine->reverse.windowInverse, 1.0f / (c.seconds * 48000.0f));
    }
}

TEST(ModulationStages, PrepareSizesTheLinesAndKeepsTheSources)
{
    auto engine = makeEngine(
        {{"wobble", 1.0f}, {"legion", 1.0f}, {"reverseMix", 1.0f}, {"reverseLength", 0.1f}});
    // At 48 kHz the lines hold 4096, 8192 and 2^18 samples; each size doubles at 96 kHz.
    EXPECT_EQ(engine->wobble.line.size(), 4096);
    EXPECT_EQ(engine->legion.line.size(), 8192);
    EXPECT_EQ(engine->reverse.left.size(), 262144);
    EXPECT_EQ(engine->reverse.right.size(), 262144);

    const Signal in = whiteNoise(12000, 0.5f);
    for (const float x : in)
    {
        float l = 0.0f;
        float r = 0.0f;
        // The three stages run in chain order, wobble into legion into reverse, so sources, phase
        // and feedback move off their start values.
        engine->legion.process(engine->wobble.process(x), l, r);
        engine->reverse.process(l, r);
    }
    const float fastValue = engine->wobble.fastLfo.value;
    const float legionValue = engine->legion.lfos[3].value;
    const float feedbackLeft = engine->reverse.feedbackLeft;
    ASSERT_NE(engine->reverse.phase, 0.0f);
    ASSERT_NE(feedbackLeft, 0.0f);

    // Preparing again resizes the lines and resets the reverse phase and buffer, but keeps the
    // reverse feedback value and the LFO values checked below.
    engine->prepare(96000.0, 512);
    EXPECT_EQ(engine->wobble.line.size(), 8192);
    EXPECT_EQ(engine->legion.line.size(), 16384);
    EXPECT_EQ(engine->reverse.left.size(), 524288);
    EXPECT_EQ(engine->reverse.phase, 0.0f);
    EXPECT_EQ(engine->reverse.feedbackLeft, feedbackLeft);
    EXPECT_EQ(engine->wobble.fastLfo.value, fastValue);
    EXPECT_EQ(engine->legion.lfos[3].value, legionValue);
    EXPECT_EQ(engine->wobble.fastLfo.period, 16000);
    EXPECT_EQ(energy(engine->reverse.left.buffer, 0, 524288), 0.0);
}
