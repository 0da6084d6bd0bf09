// Growl, rasp, ring modulator, distortion and multimode filter: tested through the whole
// engine where the chain matters (silence) and on single stages of a prepared engine where
// the stage's own sound is measured.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
// Every engine here is prepared at 48 kHz, and the sample counts below are worked at this rate:
// hold periods, pulse gaps, the 1200-sample ring phase and the 2400-sample settling skip.
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Each call gives a fresh engine, so a test's stage states never carry over from another case.
std::unique_ptr<VoiceEngine> makeEngine(std::initializer_list<ParameterSetting> settings = {})
{
    return makeStageEngine(rate, settings);
}

// Feeds the samples to the callable one at a time, in order. The stage keeps its state between
// calls, so the output depends on the whole history and has the input's length; an empty input
// gives an empty output.
template <typename Stage> Signal runStage(const Signal& in, Stage&& stage)
{
    Signal out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = stage(in[i]);
    return out;
}

// Largest (wantMax) or smallest value from index begin to the end. Starting late keeps the stage's
// start-up transient out of the result. If begin is at or past the end, the result stays at
// ±1e300.
double extreme(const Signal& x, int begin, bool wantMax)
{
    double best = wantMax ? -1e300 : 1e300;
    for (size_t i = static_cast<size_t>(begin); i < x.size(); ++i)
        best = wantMax ? std::max(best, static_cast<double>(x[i]))
                       : std::min(best, static_cast<double>(x[i]));
    return best;
}

// A parameter group together with the name printed when one of its samples fails.
struct Setting
{
    std::string name;
    std::vector<ParameterSetting> parameters;
};

// ASSERT_EQ returns only from this helper, so the calling loop still checks the remaining settings
// after one fails; the message names the setting and the sample index.
void expectSilenceThroughEngine(const Setting& setting)
{
    const auto out = renderSilence(rate, setting.parameters, 777, 500);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ(out.left[i], 0.0f) << setting.name << " at " << i;
        ASSERT_EQ(out.right[i], 0.0f) << setting.name << " at " << i;
    }
}
} // namespace

TEST(CharacterStages, SilenceInGivesExactSilenceOutWithEachStageFullyOn)
{
    // Each stage at full amount on its own. The distortion and filter types are appended below by
    // their numeric values, and a final setting turns everything on together.
    std::vector<Setting> settings = {
        {"growl", {{"growl", 1.0f}}},
        {"rasp", {{"rasp", 1.0f}}},
        {"ring", {{"ringMix", 1.0f}, {"ringFreq", 2000.0f}}},
    };
    // The array order follows the distType values 0 to 4; index 2 is the Bitcrush that the tests
    // below pick with distortionTypeFrom(2).
    const char* distNames[] = {"Tube", "Fuzz", "Bitcrush", "Radio", "Saturate"};
    for (int type = 0; type < 5; ++type)
        settings.push_back({std::string("distortion ") + distNames[type],
                            {{"distType", static_cast<float>(type)}, {"distDrive", 1.0f}}});
    const char* filterNames[] = {"Low-pass", "Band-pass", "High-pass"};
    // Filter types start at 1 because type 0 passes the signal through (see
    // FilterOffPassesTheVoiceAndFreezesItsCounter). Each type runs at full resonance with a 60 Hz
    // cutoff.
    for (int type = 1; type <= 3; ++type)
        settings.push_back(
            {std::string("filter ") + filterNames[type - 1],
             {{"filterType", static_cast<float>(type)}, {"resonance", 1.0f}, {"cutoff", 60.0f}}});
    settings.push_back({"all at once",
                        {{"growl", 1.0f},
                         {"rasp", 1.0f},
                         {"ringMix", 1.0f},
                         {"distType", 3.0f},
                         {"distDrive", 1.0f},
                         {"filterType", 2.0f},
                         {"resonance", 1.0f}}});
    for (const auto& setting : settings)
        expectSilenceThroughEngine(setting);
}

TEST(CharacterStages, BitcrushQuantisesAndHoldsAtItsDrive)
{
    // hold is the expected hold period in samples, and steps is the number of quantiser steps per
    // unit of amplitude.
    struct Case
    {
        float drive;
        int hold;
        double steps;
    };
    // The expected values fit hold = 40·drive² + 1 and steps = 2^(12 − 9·drive). Drive 1 gives 41
    // samples and 8 steps; drive 0.5 gives 11 samples and 2^7.5 steps. Drive 0.3 in the next test
    // gives 4.6 samples and 2^9.3 steps.
    for (const Case c : {Case{1.0f, 41, 8.0}, Case{0.5f, 11, std::exp2(7.5)}})
    {
        auto engine = makeEngine();
        // 41·60 = 2460 samples hold exactly 60 periods at drive 1. At drive 0.5 they hold 223
        // whole 11-sample periods, which matches the integer division in the final check.
        const Signal in = sine(200.0, rate, 41 * 60, 0.9f, 0.3);
        const Signal out =
            runStage(in,
                     [&](float x)
                     {
                         // Calling shape directly with a fixed drive and type skips any bypass
                         // that process applies, so the quantiser runs on every sample.
                         return engine->distortion.shape(x, c.drive, distortionTypeFrom(2),
                                                         engine->growl.level(), engine->random);
                     });
        int updates = 0;
        for (int i = 0; i < static_cast<int>(in.size()); ++i)
        {
            const float y = out[static_cast<size_t>(i)];
            // Every output must lie on the step grid: y·steps within 1e-3 of an integer.
            const double scaled = y * c.steps;
            ASSERT_NEAR(scaled, std::round(scaled), 1e-3) << "drive " << c.drive << " at " << i;
            // A new value is taken on the last sample of each period (i = hold−1, 2·hold−1, …), so
            // at hold 41 that is i = 40, 81, and so on. Every other sample must repeat its
            // predecessor exactly.
            if (i % c.hold == c.hold - 1)
            {
                ++updates;
                // A new held value: the input of this sample, rounded to the step grid.
                ASSERT_LE(std::fabs(y - in[static_cast<size_t>(i)]), 0.5 / c.steps + 1e-6) << i;
            }
            else if (i > 0)
            {
                ASSERT_EQ(y, out[static_cast<size_t>(i - 1)]) << "drive " << c.drive << " at " << i;
            }
        }
        // The count of refreshes confirms the period: 2460 / 41 = 60 and 2460 / 11 = 223.
        EXPECT_EQ(updates, 41 * 60 / c.hold);
    }
}

TEST(CharacterStages, BitcrushHoldAveragesAFractionalPeriod)
{
    // At drive 0.3 the hold period is 40 * 0.09 + 1 = 4.6 samples: holds of 4 and 5 samples
    // alternate so that the mean stays 4.6.
    auto engine = makeEngine();
    // A ramp that moves several of the 2^9.3 steps per unit between holds.
    Signal in(46000);
    // A ramp rising 0.001 per sample and wrapping every 1800 samples from 0.9 back to −0.9. A
    // 4.6-sample hold moves it 0.0046, about 2.9 of the roughly 630 steps per unit, so every new
    // held value differs from the last and each change marks a hold boundary.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::fmod(0.001 * static_cast<double>(i), 1.8) - 0.9);
    const Signal out =
        runStage(in,
                 [&](float x)
                 {
                     return engine->distortion.shape(x, 0.3f, distortionTypeFrom(2),
                                                     engine->growl.level(), engine->random);
                 });
    int changes = 0;
    // The run before the first change starts at sample 0 rather than at a boundary, so it is left
    // out of the shortest and longest.
    int shortest = 1 << 30;
    int longest = 0;
    int run = 0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        ++run;
        // run is then the distance between two changes; changes at i = 4 and i = 9 give a run of
        // 5.
        if (out[i] != out[i - 1])
        {
            if (changes > 0)
            {
                shortest = std::min(shortest, run);
                longest = std::max(longest, run);
            }
            ++changes;
            run = 0;
        }
    }
    // 46000 / 4.6 = 10000 holds, with 20 of slack for the ends and the ramp's wraps.
    EXPECT_NEAR(changes, 46000 / 4.6, 20);
    EXPECT_EQ(shortest, 4);
    EXPECT_EQ(longest, 5);
}

TEST(CharacterStages, TubeAndFuzzPeakLevelsOnA200HzSine)
{
    // Expected levels from the curves at the sine's peaks (0.5 and -0.5):
    // Tube: 0.8 * (tanh(b * x + d / 4) - tanh(d / 4)) / tanh(b / 4 + 1) with b = 40^d;
    // Fuzz: a square of +1 / -(1 - 0.7 d) (the rectified blend), times 0.6.
    struct Case
    {
        int type;
        float drive;
        double max;
        double min;
    };
    // Fuzz minima worked from the curve: drive 1 gives −(1 − 0.7)·0.6 = −0.18, and drive 0.5 gives
    // −(1 − 0.35)·0.6 = −0.39. Both maxima are 0.6·1.
    for (const Case c : {Case{0, 1.0f, 0.60407, -0.99593}, Case{0, 0.5f, 0.70633, -0.90613},
                         Case{1, 1.0f, 0.6, -0.18}, Case{1, 0.5f, 0.6, -0.39},
                         // Types outside the list are Tube.
                         Case{7, 1.0f, 0.60407, -0.99593}, Case{-1, 1.0f, 0.60407, -0.99593}})
    {
        auto engine = makeEngine();
        // Half a second of sine. The extremes are taken from sample 2400 (50 ms) onward, so any
        // start-up transient is excluded.
        const Signal in = sine(200.0, rate, 24000, 0.5f);
        const Signal out =
            runStage(in,
                     [&](float x)
                     {
                         return engine->distortion.shape(x, c.drive, distortionTypeFrom(c.type),
                                                         engine->growl.level(), engine->random);
                     });
        EXPECT_NEAR(extreme(out, 2400, true), c.max, 0.005) << c.type << " " << c.drive;
        EXPECT_NEAR(extreme(out, 2400, false), c.min, 0.005) << c.type << " " << c.drive;
        EXPECT_TRUE(allFinite(out));
    }
}

TEST(CharacterStages, DistortionBypassedAtTinyDriveFreezesItsStates)
{
    for (int type = 0; type < 5; ++type)
    {
        // A drive of 0.0001 is taken as off, so process must return its input exactly.
        auto engine = makeEngine({{"distType", static_cast<float>(type)}, {"distDrive", 0.0001f}});
        engine->growl.envelope.value = 0.2f; // Radio's crackle would fire on a loud voice
        // Snapshot of the shared generator, to prove the bypassed stage makes no draws.
        const uint32_t randomBefore = engine->random.state;
        const Signal in = sine(300.0, rate, 4800, 0.8f);
        // process rather than shape, because the bypass decision is made in process.
        const Signal out = runStage(
            in, [&](float x)
            { return engine->distortion.process(x, engine->growl.level(), engine->random); });
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i]) << type;
        // The bypass must also leave these internal states untouched, still zero from preparation.
        EXPECT_EQ(engine->distortion.crushCounter, 0.0f);
        EXPECT_EQ(engine->distortion.fuzzSmooth.state, 0.0f);
        EXPECT_EQ(engine->distortion.saturateSmooth.state, 0.0f);
        // An unchanged state proves that no noise was drawn, even for Radio.
        EXPECT_EQ(engine->random.state, randomBefore);
    }
}

TEST(CharacterStages, DriveAboveItsRangeActsAsFullDrive)
{
    // A drive of 30 would overflow 40^drive and divide by a zero step size in Bitcrush.
    for (int type = 0; type < 5; ++type)
    {
        auto over = makeEngine({{"distType", static_cast<float>(type)}, {"distDrive", 30.0f}});
        auto full = makeEngine({{"distType", static_cast<float>(type)}, {"distDrive", 1.0f}});
        const Signal in = sine(300.0, rate, 4800, 0.8f);
        const Signal a =
            runStage(in, [&](float x)
                     { return over->distortion.process(x, over->growl.level(), over->random); });
        const Signal b =
            runStage(in, [&](float x)
                     { return full->distortion.process(x, full->growl.level(), full->random); });
        EXPECT_TRUE(allFinite(a)) << type;
        // Exact equality means the drive is clamped to 1 before any of the type's arithmetic uses
        // it.
        EXPECT_EQ(a, b) << type;
    }
}

TEST(CharacterStages, RingModulatorMovesTheToneToSidebands)
{
    struct Case
    {
        float mix;
        float ringFreq;
        double lowerHz;
        double upperHz;
    };
    const double toneHz = 1000.0;
    const float amplitude = 0.5f;
    // ringFreq above 5000 Hz runs at 5000 Hz.
    for (const Case c : {Case{1.0f, 200.0f, 800.0, 1200.0}, Case{0.5f, 200.0f, 800.0, 1200.0},
                         Case{1.0f, 8000.0f, 4000.0, 6000.0}})
    {
        auto engine = makeEngine({{"ringMix", c.mix}, {"ringFreq", c.ringFreq}});
        const Signal in = sine(toneHz, rate, 48000, amplitude);
        const Signal out = runStage(in, [&](float x) { return engine->ringModulator.process(x); });
        // Measured from 0.1 s to the end, over 43200 samples (0.9 s).
        const int begin = 4800;
        const int length = 43200;
        // The sidebands must match within 1%; the carrier must match within 1e-3 absolutely, which
        // also covers a carrier of zero at mix 1.
        const double sideband = c.mix * 1.3 * amplitude / 2.0;
        const double carrier = (1.0 - c.mix) * amplitude;
        EXPECT_NEAR(toneAmplitude(out, c.lowerHz, rate, begin, length), sideband, 0.01 * sideband);
        EXPECT_NEAR(toneAmplitude(out, c.upperHz, rate, begin, length), sideband, 0.01 * sideband);
        EXPECT_NEAR(toneAmplitude(out, toneHz, rate, begin, length), carrier, 1e-3)
            << "mix " << c.mix << " ringFreq " << c.ringFreq;
    }
}

TEST(CharacterStages, RingPhaseRunsWhileTheStageIsOff)
{
    // At mix 0 the output must be the input exactly, while the modulator's phase still advances.
    auto engine = makeEngine({{"ringMix", 0.0f}, {"ringFreq", 100.0f}});
    const Signal in = sine(500.0, rate, 1200, 0.5f);
    const Signal out = runStage(in, [&](float x) { return engine->ringModulator.process(x); });
    EXPECT_EQ(out, in);
    // 1200 samples of 100 Hz at 48000 Hz: two and a half turns, half a turn left over.
    EXPECT_NEAR(engine->ringModulator.phase, pi, 1e-3);
}

TEST(CharacterStages, GrowlTrackerFlipsAtHalfAndQuarterOfTheFundamental)
{
    // Tracking runs whatever the amount is.
    auto engine = makeEngine({{"growl", 0.0f}});
    // Two seconds of a 100 Hz tone; only the second second is counted, so the tracker's settling
    // is left out.
    const Signal in = sine(100.0, rate, 2 * 48000, 0.5f);
    int flips1 = 0;
    int flips2 = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float before1 = engine->growl.flip1;
        const float before2 = engine->growl.flip2;
        // At growl 0 the stage must pass each sample unchanged, even though it updates the
        // tracker.
        ASSERT_EQ(engine->growl.process(in[i]), in[i]);
        if (i >= 48000)
        {
            flips1 += engine->growl.flip1 != before1;
            flips2 += engine->growl.flip2 != before2;
        }
    }
    // A flag marking half the fundamental is a 50 Hz square, which toggles 100 times a second. The
    // quarter flag at 25 Hz toggles 50 times.
    EXPECT_NEAR(flips1, 100, 1);
    EXPECT_NEAR(flips2, 50, 1);
}

TEST(CharacterStages, GrowlAddsTheHalfAndQuarterSubOctaves)
{
    struct Case
    {
        float growl;
        bool half;
        bool quarter;
    };
    const double f = 200.0;
    const float amplitude = 0.5f;
    // Growl 0 adds neither sub-octave, 0.3 adds only the half, and 1.0 adds both.
    for (const Case c : {Case{0.0f, false, false}, Case{0.3f, true, false}, Case{1.0f, true, true}})
    {
        auto engine = makeEngine({{"growl", c.growl}});
        const Signal in = sine(f, rate, 2 * 48000, amplitude);
        const Signal out = runStage(in, [&](float x) { return engine->growl.process(x); });
        const int begin = 48000;
        const int length = 48000;
        // Levels relative to the input amplitude, measured over the second second.
        const double half = toneAmplitude(out, f / 2, rate, begin, length) / amplitude;
        const double quarter = toneAmplitude(out, f / 4, rate, begin, length) / amplitude;
        SCOPED_TRACE(c.growl);
        EXPECT_EQ(half > 0.2, c.half) << half;
        EXPECT_EQ(quarter > 0.2, c.quarter) << quarter;
        // Each sub must be clearly present (above 0.2) or essentially absent (below 1e-3), never
        // partly faded in.
        EXPECT_TRUE(half > 0.2 || half < 1e-3) << half;
        EXPECT_TRUE(quarter > 0.2 || quarter < 1e-3) << quarter;
        if (c.quarter)
        {
            // With the quarter-octave present, the repeating period of the mix becomes that of f /
            // 4 = 50 Hz.
            EXPECT_NEAR(fundamentalHz(out, rate, begin, begin + 9600, 40.0, 400.0), f / 4, 1.0);
        }
        // The dry part falls to 0.65 at full growl.
        EXPECT_NEAR(toneAmplitude(out, f, rate, begin, length) / amplitude, 1.0 - 0.35 * c.growl,
                    0.02);
    }
}

TEST(CharacterStages, RaspClockDrawsTwicePerPulseAtRandomRates)
{
    // At rasp 0 the pulse clock still runs, while the output stays equal to the input.
    auto engine = makeEngine({{"rasp", 0.0f}});
    // A copy of the generator that is advanced by hand to predict the stage's draws.
    XorShift32 reference{engine->random.state};
    int pulses = 0;
    int lastPulse = -1;
    for (int i = 0; i < 48000; ++i)
    {
        const int32_t before = engine->rasp.countdown;
        ASSERT_EQ(engine->rasp.process(0.25f, engine->random), 0.25f);
        // The countdown rises only when it is reloaded, so a rise marks a pulse.
        if (engine->rasp.countdown > before)
        {
            ++pulses;
            reference.next();
            reference.next();
            if (lastPulse >= 0)
            {
                // 38 to 72 pulses a second.
                EXPECT_GE(i - lastPulse, static_cast<int>(rate / 72.0));
                EXPECT_LE(i - lastPulse, static_cast<int>(rate / 38.0) + 1);
            }
            lastPulse = i;
        }
    }
    EXPECT_GE(pulses, 38);
    EXPECT_LE(pulses, 73);
    // The states match only if the clock's two draws per pulse are the only draws, so at amount 0
    // the rasp noise draws nothing.
    EXPECT_EQ(engine->random.state, reference.state);
}

TEST(CharacterStages, RaspDrawsComeBeforeRadioDrawsWithinASample)
{
    auto engine = makeEngine({{"rasp", 1.0f}, {"distType", 3.0f}, {"distDrive", 1.0f}});
    // A fixed seed makes the draw sequence, and so the predicted values, reproducible.
    engine->random.state = 0x2468ACE1u;
    engine->growl.envelope.value = 0.04f; // full crackle and hiss level
    // Clears any crackle left from earlier processing, so the expected crackle can start at 0.
    engine->distortion.radioCrackle = 0.0f;
    engine->rasp.countdown = 1; // a pulse falls on the first sample
    XorShift32 reference{engine->random.state};

    float expectedCrackle = 0.0f;
    for (int sample = 0; sample < 2; ++sample)
    {
        // Rasp: the pulse clock's two draws (first sample only), then the noise.
        if (sample == 0)
        {
            // The order of the reference draws mirrors the stage's order: the rate first, then the
            // height.
            const float rateDraw = reference.nextUnit();
            const float heightDraw = reference.nextUnit();
            const float v = engine->rasp.process(0.0f, engine->random);
            EXPECT_EQ(v, 0.0f);
            // Pulse rate 38 + 34·draw Hz, with the countdown set to the truncated number of
            // samples per pulse.
            EXPECT_EQ(engine->rasp.countdown,
                      static_cast<int32_t>(rate / static_cast<double>(38.0f + 34.0f * rateDraw)));
            EXPECT_FLOAT_EQ(engine->rasp.pulse, (0.6f + 0.4f * heightDraw) * engine->rasp.decay);
        }
        else
        {
            EXPECT_EQ(engine->rasp.process(0.0f, engine->random), 0.0f);
        }
        reference.next(); // rasp noise
        // Radio on silence: only the crackle and the hiss, both from the draws that follow.
        const float crackleTest = reference.nextUnit();
        // The crackle fires when a unit draw is below 0.0006, and only then takes a second,
        // bipolar draw for its height. It then decays by 0.97 every sample.
        if (0.0006f > crackleTest)
            expectedCrackle = 0.4f * reference.nextBipolar();
        expectedCrackle *= 0.97f;
        const float hiss = reference.nextBipolar();
        const float y = engine->distortion.process(0.0f, engine->growl.level(), engine->random);
        // On silent input the Radio output is just the hiss plus the crackle; the state check
        // confirms that Radio's draws follow the rasp's within the sample.
        EXPECT_FLOAT_EQ(y, 0.004f * hiss + expectedCrackle) << sample;
        EXPECT_EQ(engine->random.state, reference.state) << sample;
    }
}

TEST(CharacterStages, RadioStaysFreeOfNoiseOnASilentVoice)
{
    // A fresh engine, whose voice level is left as prepared, with nothing setting it loud.
    auto engine = makeEngine({{"distType", 3.0f}, {"distDrive", 1.0f}});
    const Signal in = silence(48000);
    const Signal out =
        runStage(in, [&](float x)
                 { return engine->distortion.process(x, engine->growl.level(), engine->random); });
    EXPECT_EQ(peak(out), 0.0);
}

namespace
{
// Magnitude of the analogue second-order prototype at the frequency that the bilinear
// transform maps to f, for damping k: the ideal response of a trapezoidal state-variable filter.
double idealResponse(int type, double f, double cutoff, double k)
{
    // w is the prewarped frequency ratio, equal to 1 at the cutoff. There the low-pass gain is
    // 1/k, since the denominator reduces to k.
    const double w = std::tan(pi * f / rate) / std::tan(pi * cutoff / rate);
    const double denominator = std::sqrt((1 - w * w) * (1 - w * w) + (k * w) * (k * w));
    // Type 1 is low-pass, type 2 band-pass, and any other type high-pass.
    if (type == 1)
        return 1.0 / denominator;
    if (type == 2)
        return w / denominator;
    return w * w / denominator;
}
} // namespace

TEST(CharacterStages, FilterAttenuatesAnOctaveAndADecadeAwayFromItsCutoff)
{
    struct Case
    {
        int type;
        float resonance;
        double hz;
        double atMostDb; // a plain bound on the attenuation, besides the ideal response
    };
    const double cutoff = 1000.0;
    // Each case checks one point an octave or a decade away in the stop band, plus one pass-band
    // point (bound +0.2 dB). For example, low-pass at 2000 Hz with res 0.2 gives w ≈ 2.01 and an
    // ideal response of about −9.9 dB, under the −9 bound.
    const std::vector<Case> cases = {
        {1, 0.2f, 2000.0, -9.0},  {1, 0.2f, 10000.0, -40.0},
        {1, 0.0f, 2000.0, -10.0}, {1, 0.2f, 100.0, 0.2},
        {3, 0.2f, 500.0, -9.0},   {3, 0.2f, 100.0, -39.0},
        {3, 0.0f, 500.0, -10.0},  {3, 0.2f, 10000.0, 0.2},
        {5, 0.2f, 100.0, -39.0}, // types above the list are High-pass
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine({{"filterType", static_cast<float>(c.type)},
                                  {"cutoff", static_cast<float>(cutoff)},
                                  {"resonance", c.resonance}});
        const float amplitude = 0.1f;
        const Signal in = sine(c.hz, rate, 48000, amplitude);
        const Signal out = runStage(in, [&](float x) { return engine->filter.process(x); });
        // The tone is measured over the second half of a one-second run, after the filter has
        // settled.
        const double gainDb = toDb(toneAmplitude(out, c.hz, rate, 24000, 24000) / amplitude);
        // Damping from resonance: res 0.2 gives k = 1/2.8 ≈ 0.357, and res 0 gives k = 1/0.6 ≈
        // 1.67.
        const double k = 1.0 / (11.0 * c.resonance + 0.6);
        // Types from 3 up are compared with the high-pass response, which is what the type-5 case
        // relies on.
        const double idealDb = toDb(idealResponse(c.type >= 3 ? 3 : c.type, c.hz, cutoff, k));
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " res " << c.resonance << " at " << c.hz << " Hz");
        EXPECT_NEAR(gainDb, idealDb, 0.3);
        EXPECT_LT(gainDb, c.atMostDb);
    }
}

TEST(CharacterStages, BandPassCentreGainGrowsWithResonance)
{
    // At the centre the band output has gain Q = 11 res + 0.6, scaled by res + 1.
    for (const float resonance : {0.0f, 0.2f, 1.0f})
    {
        auto engine =
            makeEngine({{"filterType", 2.0f}, {"cutoff", 1000.0f}, {"resonance", resonance}});
        const float amplitude = 0.05f;
        const Signal in = sine(1000.0, rate, 48000, amplitude);
        const Signal out = runStage(in, [&](float x) { return engine->filter.process(x); });
        // Expected centre gains: res 0 gives 1·0.6 = 0.6, res 0.2 gives 1.2·2.8 = 3.36, and res 1
        // gives 2·11.6 = 23.2. The small 0.05 amplitude keeps the largest gain near a peak of
        // 1.16.
        const double expected = (resonance + 1.0) * (11.0 * resonance + 0.6);
        EXPECT_NEAR(toneAmplitude(out, 1000.0, rate, 24000, 24000) / amplitude, expected,
                    0.02 * expected)
            << resonance;
        // An octave away the band-pass falls as the ideal band response does.
        auto other =
            makeEngine({{"filterType", 2.0f}, {"cutoff", 1000.0f}, {"resonance", resonance}});
        const Signal far = sine(2000.0, rate, 48000, amplitude);
        const Signal farOut = runStage(far, [&](float x) { return other->filter.process(x); });
        const double farIdeal =
            (resonance + 1.0) * idealResponse(2, 2000.0, 1000.0, 1.0 / (11.0 * resonance + 0.6));
        EXPECT_NEAR(toDb(toneAmplitude(farOut, 2000.0, rate, 24000, 24000) / amplitude),
                    toDb(farIdeal), 0.3)
            << resonance;
        // Makes sure the octave point is clearly lower than the centre, so the check above tests a
        // real slope.
        EXPECT_LT(farIdeal, 0.75 * expected);
    }
}

TEST(CharacterStages, FilterOffPassesTheVoiceAndFreezesItsCounter)
{
    for (const float type : {0.0f, -1.0f})
    {
        auto engine = makeEngine({{"filterType", type}});
        const Signal in = sawtooth(220.0, rate, 4800, 0.5f);
        const Signal out = runStage(in, [&](float x) { return engine->filter.process(x); });
        EXPECT_EQ(out, in);
        // While the filter is off the counter is not advanced: it stays at 99 after 4800 samples.
        EXPECT_EQ(engine->filter.counter, 99);
    }
}

TEST(CharacterStages, FilterCoefficientsFollowTheCutoffEvery16Samples)
{
    auto engine = makeEngine({{"filterType", 1.0f}, {"cutoff", 30000.0f}});
    // One sample so that the coefficient computation happens.
    engine->filter.process(0.0f);
    // The first filtered sample recomputes at once; 30000 Hz is limited to 0.45 * 48000.
    EXPECT_EQ(engine->filter.counter, 0);
    // 30000 Hz is limited to 0.45·48000 = 21600 Hz, and g = tan(π·cutoff / rate).
    EXPECT_FLOAT_EQ(engine->filter.filter.g, std::tan(21600.0f * 3.14159274f / 48000.0f));
    // Moves the smoothed cutoff straight to 1000 Hz. The next 15 samples must keep the old
    // coefficient; the 16th must take the new one.
    engine->filter.cutoffSmoother.snap(1000.0f);
    for (int i = 0; i < 15; ++i)
        engine->filter.process(0.0f);
    EXPECT_FLOAT_EQ(engine->filter.filter.g, std::tan(21600.0f * 3.14159274f / 48000.0f));
    engine->filter.process(0.0f);
    EXPECT_FLOAT_EQ(engine->filter.filter.g, std::tan(1000.0f * 3.14159274f / 48000.0f));
}

TEST(CharacterStages, PrepareClearsPulsesAndFiltersButKeepsTrackersAndClocks)
{
    auto engine = makeEngine({{"growl", 1.0f},
                              {"rasp", 1.0f},
                              {"ringMix", 1.0f},
                              {"distType", 2.0f},
                              {"distDrive", 0.7f},
                              {"filterType", 1.0f}});
    const Signal in = sawtooth(150.0, rate, 10000, 0.5f);
    // The stage order of the chain: growl, rasp, ring modulator, distortion, filter.
    for (const float x : in)
        engine->filter.process(
            engine->distortion.process(engine->ringModulator.process(engine->rasp.process(
                                           engine->growl.process(x), engine->random)),
                                       engine->growl.level(), engine->random));

    const float envelope = engine->growl.envelope.value;
    const float flip1 = engine->growl.flip1;
    const float flip2 = engine->growl.flip2;
    const int32_t countdown = engine->rasp.countdown;
    const float ringPhase = engine->ringModulator.phase;
    const float crushCounter = engine->distortion.crushCounter;
    const int32_t filterCounter = engine->filter.counter;
    const uint32_t randomState = engine->random.state;
    const float raspNoise = engine->rasp.noise.state;
    // These guards make sure the filters really hold state before prepare, otherwise the clearing
    // checks below would pass trivially.
    ASSERT_NE(engine->growl.subOctaveFilter.ic1eq, 0.0f);
    ASSERT_NE(engine->filter.filter.ic2eq, 0.0f);

    // Re-preparing at the same rate must keep the trackers, clocks, counters, generator and noise
    // state, and clear the pulse and the filter integrators.
    engine->prepare(rate, 512);
    EXPECT_EQ(engine->growl.envelope.value, envelope);
    EXPECT_EQ(engine->growl.flip1, flip1);
    EXPECT_EQ(engine->growl.flip2, flip2);
    EXPECT_EQ(engine->rasp.countdown, countdown);
    EXPECT_EQ(engine->ringModulator.phase, ringPhase);
    EXPECT_EQ(engine->distortion.crushCounter, crushCounter);
    EXPECT_EQ(engine->filter.counter, filterCounter);
    EXPECT_EQ(engine->random.state, randomState);
    EXPECT_EQ(engine->rasp.noise.state, raspNoise);
    EXPECT_EQ(engine->rasp.pulse, 0.0f);
    EXPECT_EQ(engine->rasp.pulseEnvelope, 0.0f);
    for (const auto* f : {&engine->growl.trackingLowPass1, &engine->growl.trackingLowPass2,
                          &engine->growl.subOctaveFilter, &engine->growl.subTwoOctavesFilter,
                          &engine->filter.filter})
    {
        EXPECT_EQ(f->ic1eq, 0.0f);
        EXPECT_EQ(f->ic2eq, 0.0f);
    }
}
