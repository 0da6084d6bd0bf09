#include "PhaseVocoder.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
using Spectrum = std::vector<std::complex<double>>;

Spectrum naiveDft(const std::vector<std::complex<float>>& x, bool inverse)
{
    const size_t n = x.size();
    const double sign = inverse ? 1.0 : -1.0;
    Spectrum out(n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> acc = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double angle = sign * 2.0 * 3.14159265358979323846 *
                                 static_cast<double>((k * i) % n) / static_cast<double>(n);
            acc += std::complex<double>(x[i]) * std::polar(1.0, angle);
        }
        out[k] = acc;
    }
    return out;
}

// Largest deviation relative to the rms of the reference.
double relativeError(const std::vector<std::complex<float>>& actual, const Spectrum& reference)
{
    double worst = 0.0, energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        worst = std::max(worst, std::abs(std::complex<double>(actual[i]) - reference[i]));
        energy += std::norm(reference[i]);
    }
    return worst / std::sqrt(energy / static_cast<double>(reference.size()));
}

std::vector<std::complex<float>> randomComplex(int n, uint32_t seed)
{
    XorShift32 generator{seed};
    std::vector<std::complex<float>> x(static_cast<size_t>(n));
    for (auto& v : x)
    {
        const float re = generator.nextBipolar();
        v = {re, generator.nextBipolar()};
    }
    return x;
}

std::unique_ptr<VoiceEngine> makeEngine(double rate, std::initializer_list<ParameterSetting> s = {})
{
    auto engine = std::make_unique<VoiceEngine>();
    prepareEngine(*engine, rate, s);
    return engine;
}

// A voice-like harmonic tone: every harmonic up to 5 kHz, falling 6 dB per octave.
Signal harmonicTone(double f0, double rate, int n, float amplitude = 0.3f)
{
    return sawtooth(f0, rate, n, amplitude, 5000.0);
}

Signal delayed(const Signal& x, int delay)
{
    Signal out(x.size(), 0.0f);
    for (size_t i = static_cast<size_t>(delay); i < x.size(); ++i)
        out[i] = x[i - static_cast<size_t>(delay)];
    return out;
}

Signal lowPassed(const Signal& x, double cutoffHz, double rate)
{
    StateVariableFilter a, b;
    a.setup(rate, static_cast<float>(cutoffHz), 0.7071f);
    b.setup(rate, static_cast<float>(cutoffHz), 0.7071f);
    Signal out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = b.processLowPass(a.processLowPass(x[i]));
    return out;
}
} // namespace

TEST(Fft, MatchesNaiveDftBothDirections)
{
    for (const int n : {2, 4, 8, 64, 512, 2048, 4096})
    {
        Fft fft;
        fft.prepare(n);
        ASSERT_EQ(fft.size, n);
        ASSERT_EQ(static_cast<int>(fft.bitReverse.size()), n);
        ASSERT_EQ(static_cast<int>(fft.twiddles.size()), n / 2);
        for (const bool inverse : {false, true})
        {
            const auto input = randomComplex(n, static_cast<uint32_t>(n + (inverse ? 1 : 0)));
            auto data = input;
            fft.perform(data.data(), inverse);
            EXPECT_LT(relativeError(data, naiveDft(input, inverse)), 2e-5) << n << " " << inverse;
        }
    }
}

TEST(Fft, RoundTripMultipliesByTheLength)
{
    for (const int n : {16, 2048, 4096})
    {
        Fft fft;
        fft.prepare(n);
        const auto input = randomComplex(n, 77);
        auto data = input;
        fft.perform(data.data(), false);
        fft.perform(data.data(), true);
        double worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max(
                worst, static_cast<double>(std::abs(data[i] / static_cast<float>(n) - input[i])));
        EXPECT_LT(worst, 1e-5) << n;
    }
}

TEST(Fft, BitReverseTable)
{
    Fft fft;
    fft.prepare(16);
    const int expected[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fft.bitReverse[static_cast<size_t>(i)], expected[i]);
}

TEST(PhaseVocoder, PrepareSizesEverything)
{
    struct Case
    {
        double rate;
        int fftSize;
        int lifterCutoff;
    };
    for (const Case c : {Case{8000, 2048, 12}, Case{44100, 2048, 39}, Case{48000, 2048, 43},
                         Case{60000, 2048, 54}, Case{96000, 4096, 86}})
    {
        PhaseVocoder vocoder;
        vocoder.prepare(c.rate);
        const int n = c.fftSize;
        EXPECT_EQ(vocoder.fftSize, n) << c.rate;
        EXPECT_EQ(vocoder.hopSize * vocoder.overlap, n);
        EXPECT_EQ(vocoder.frameStart, n - n / 4);
        EXPECT_EQ(vocoder.halfSize, n / 2);
        EXPECT_EQ(vocoder.writeIndex, vocoder.frameStart);
        EXPECT_EQ(vocoder.lifterCutoff, c.lifterCutoff) << c.rate;
        EXPECT_FLOAT_EQ(vocoder.phaseAdvance, 1.5707964f);
        EXPECT_EQ(static_cast<int>(vocoder.overlapBuffer.size()), 2 * n);
        EXPECT_EQ(static_cast<int>(vocoder.inputFrame.size()), n);
        EXPECT_EQ(static_cast<int>(vocoder.envelope.size()), n / 2 + 1);
        EXPECT_EQ(static_cast<int>(vocoder.voices[1].phaseAccumulator.size()), n / 2 + 1);
        EXPECT_FLOAT_EQ(vocoder.window[static_cast<size_t>(n / 2)], 1.0f);
        EXPECT_FLOAT_EQ(vocoder.window[0], 0.0f);
    }
}

TEST(PhaseVocoder, LayerGainThresholdIsExclusive)
{
    const Signal in = harmonicTone(180.0, 48000, 8192);
    const auto run = [&in](float layerGain)
    {
        PhaseVocoder vocoder;
        vocoder.prepare(48000);
        vocoder.mainRatio = 1.2f;
        Signal out(in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            vocoder.layerGain = layerGain;
            out[i] = vocoder.processSample(in[i]);
        }
        return out;
    };
    const Signal off = run(0.0f);
    EXPECT_EQ(run(1e-4f), off);
    EXPECT_NE(run(1.0001e-4f), off);
}

TEST(PhaseVocoder, PitchShiftKeepsLevelAndHitsTheInterval)
{
    const double rate = 48000;
    const double f0 = 200.0;
    const int n = 72000;
    const Signal in = harmonicTone(f0, rate, n);
    for (const float semitones : {12.0f, -12.0f, 7.0f, -5.0f})
    {
        auto engine = makeEngine(rate, {{"pitch", semitones}});
        const auto out = runEngine(*engine, in, in);
        const int begin = n / 2;
        const double expected = f0 * std::pow(2.0, semitones / 12.0);
        const double measured = fundamentalHz(out.left, rate, begin, n, 60.0, 1000.0);
        EXPECT_NEAR(measured / expected, 1.0, 0.005) << semitones << " st: " << measured << " Hz";
        const Signal reference = delayed(in, engine->latencySamples());
        const double levelDb = toDb(rms(out.left, begin, n) / rms(reference, begin, n));
        EXPECT_LT(std::fabs(levelDb), 1.5) << semitones << " st: " << levelDb << " dB";
        EXPECT_TRUE(allFinite(out.left));
        EXPECT_EQ(out.left, out.right);
    }
}

TEST(PhaseVocoder, PitchIsClampedToThreeOctaves)
{
    const double rate = 48000;
    const Signal in = harmonicTone(110.0, rate, 12000);
    struct Case
    {
        float pitch;
        float clamped;
        float ratio;
    };
    for (const Case c : {Case{48.0f, 36.0f, 8.0f}, Case{-100.0f, -36.0f, 0.125f}})
    {
        auto beyond =
            makeEngine(rate, {{"pitch", c.pitch}, {"layerPitch", c.pitch}, {"layerLevel", 0.5f}});
        auto atLimit = makeEngine(
            rate, {{"pitch", c.clamped}, {"layerPitch", c.clamped}, {"layerLevel", 0.5f}});
        const auto a = runEngine(*beyond, in, in);
        const auto b = runEngine(*atLimit, in, in);
        EXPECT_FLOAT_EQ(beyond->vocoder.mainRatio, c.ratio);
        EXPECT_FLOAT_EQ(beyond->vocoder.layerRatio, c.ratio);
        EXPECT_EQ(a.left, b.left) << c.pitch;
        EXPECT_TRUE(allFinite(a.left));
    }
    // The formant shift has its own one-octave clamp.
    auto formant = makeEngine(rate, {{"formant", 30.0f}, {"layerFormant", -30.0f}});
    runEngine(*formant, in, in);
    EXPECT_FLOAT_EQ(formant->vocoder.mainFormantRatio, 2.0f);
    EXPECT_FLOAT_EQ(formant->vocoder.layerFormantRatio, 0.5f);
}

TEST(PhaseVocoder, FormantShiftMovesTheCentroidNotThePitch)
{
    const double rate = 48000;
    const double f0 = 150.0;
    const int n = 60000;
    // A tone with a resonance near 1 kHz, so there is an envelope to move.
    const Signal in = lowPassed(harmonicTone(f0, rate, n), 1000.0, rate);
    const int begin = n / 2;
    const int length = 16384;

    auto plain = makeEngine(rate);
    const auto reference = runEngine(*plain, in, in);
    const double referenceCentroid = spectralCentroidHz(reference.left, rate, begin, length);

    struct Case
    {
        float formant;
        double minRatio;
        double maxRatio;
    };
    for (const Case c : {Case{7.0f, 1.25, 2.0}, Case{-7.0f, 0.5, 0.8}})
    {
        auto engine = makeEngine(rate, {{"formant", c.formant}});
        const auto out = runEngine(*engine, in, in);
        const double centroid = spectralCentroidHz(out.left, rate, begin, length);
        EXPECT_GT(centroid / referenceCentroid, c.minRatio) << c.formant << ": " << centroid;
        EXPECT_LT(centroid / referenceCentroid, c.maxRatio) << c.formant << ": " << centroid;
        const double measured = fundamentalHz(out.left, rate, begin, n, 60.0, 1000.0);
        EXPECT_NEAR(measured / f0, 1.0, 0.005) << c.formant;
    }
}

TEST(PhaseVocoder, LayerVoiceAddsItsOwnPitch)
{
    const double rate = 48000;
    const double f0 = 220.0;
    const int n = 48000;
    const Signal in = harmonicTone(f0, rate, n);
    const int begin = n / 2;
    const int length = 16384;

    auto single = makeEngine(rate, {{"layerPitch", -12.0f}, {"layerLevel", 0.0f}});
    auto layered = makeEngine(rate, {{"layerPitch", -12.0f}, {"layerLevel", 1.0f}});
    const auto a = runEngine(*single, in, in);
    const auto b = runEngine(*layered, in, in);

    const double fundamentalA = toneAmplitude(a.left, f0, rate, begin, length);
    const double subA = toneAmplitude(a.left, f0 / 2, rate, begin, length);
    const double fundamentalB = toneAmplitude(b.left, f0, rate, begin, length);
    const double subB = toneAmplitude(b.left, f0 / 2, rate, begin, length);
    EXPECT_LT(toDb(subA / fundamentalA), -40.0);
    EXPECT_GT(toDb(subB / fundamentalB), -12.0);
    // The combined voice still follows the input's loudness.
    const Signal reference = delayed(in, single->latencySamples());
    EXPECT_LT(std::fabs(toDb(rms(b.left, begin, n) / rms(reference, begin, n))), 1.5);
    EXPECT_NEAR(fundamentalHz(b.left, rate, begin, n, 60.0, 1000.0), f0 / 2, f0 / 2 * 0.005);

    // A layer a fifth up, main voice unchanged.
    auto fifth = makeEngine(rate, {{"layerPitch", 7.0f}, {"layerLevel", 1.0f}});
    const auto c = runEngine(*fifth, in, in);
    const double fifthHz = f0 * std::pow(2.0, 7.0 / 12.0);
    EXPECT_GT(toDb(toneAmplitude(c.left, fifthHz, rate, begin, length) /
                   toneAmplitude(c.left, f0, rate, begin, length)),
              -12.0);
    EXPECT_LT(toDb(toneAmplitude(a.left, fifthHz, rate, begin, length) / fundamentalA), -40.0);
}

TEST(PhaseVocoder, WhisperDestroysPeriodicity)
{
    const double rate = 48000;
    const double f0 = 200.0;
    const int n = 48000;
    const Signal in = harmonicTone(f0, rate, n);
    const int begin = n / 2;
    const int period = static_cast<int>(rate / f0);
    const Signal reference = delayed(in, 2048);
    for (const float whisper : {0.0f, 1.0f})
    {
        auto engine = makeEngine(rate, {{"whisper", whisper}});
        const auto out = runEngine(*engine, in, in);
        const double p = periodicity(out.left, begin, n, period - 3, period + 3);
        if (whisper == 0.0f)
            EXPECT_GT(p, 0.95);
        else
            EXPECT_LT(p, 0.3);
        EXPECT_LT(std::fabs(toDb(rms(out.left, begin, n) / rms(reference, begin, n))), 3.0)
            << whisper;
        EXPECT_TRUE(allFinite(out.left));
    }
    // Out-of-range whisper values are clamped to the full effect.
    auto over = makeEngine(rate, {{"whisper", 5.0f}});
    auto full = makeEngine(rate, {{"whisper", 1.0f}});
    EXPECT_EQ(runEngine(*over, in, in).left, runEngine(*full, in, in).left);
}

TEST(PhaseVocoder, SilenceStaysSilentAndFinite)
{
    for (const float pitch : {0.0f, 7.0f})
    {
        auto engine =
            makeEngine(48000, {{"pitch", pitch}, {"whisper", 0.5f}, {"layerLevel", 1.0f}});
        const Signal in = silence(20000);
        const auto out = runEngine(*engine, in, in);
        // Whisper noise rides on the 1e-7 floor of the log spectrum: far below audibility.
        EXPECT_LT(peak(out.left), 1e-6) << pitch;
        EXPECT_EQ(engine->vocoder.voices[0].energyGain, 1.0f);
    }
}
