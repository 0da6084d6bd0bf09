/*
 * Checks the Fft class and the phase vocoder. Fft is compared with a naive double-precision DFT in
 * both directions and for real-input transforms. PhaseVocoder is checked for its sizing and its
 * strict layer threshold, and, through makeEngine and runEngine, for pitch interval, level,
 * clamps, formant centroid, layer voice, whisper and silence. Last, it is run side by side with
 * ReferenceVocoder, a slow transcription that mirrors its field names so the same settings can be
 * written to both. In both, prepare must run before processSample, which buffers one hop of input
 * and calls processFrame each time that hop fills.
 */
#include "PhaseVocoder.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
// A plain, slow transcription of the vocoder frame (complex radix-2 transforms, library
// maths, every bin in one loop): the yardstick for the optimised PhaseVocoder.
struct ReferenceVocoder
{
    // layerGain starts at zero, so synthesise returns early for the layer voice until a gain above
    // 1e-4 is set.
    float mainRatio = 1.0f, layerRatio = 0.5f, mainFormantRatio = 1.0f, layerFormantRatio = 1.0f;
    float layerGain = 0.0f, whisperAmount = 0.0f;
    // These defaults equal what prepare derives at 48 kHz: hop is a quarter of 2048, frameStart is
    // 2048 − 512, halfSize is 2048 / 2. prepare overwrites all of them.
    int fftSize = 2048, hopSize = 512, frameStart = 1536, halfSize = 1024, writeIndex = 1536;
    // Equals max(12, int(0.0009 · 48000)) = int(43.2) = 43.
    int lifterCutoff = 43;
    // The phase a bin-centred sinusoid turns through in one hop, per bin index: hopSize · 2π /
    // fftSize, which is π/2 at 4× overlap.
    float phaseAdvance = 0.0f;
    // Seed of the whisper noise. The last test requires this state to match PhaseVocoder's after
    // the same run, so both must draw the same number of values in the same order.
    uint32_t noiseState = 0xC0FFEEu;
    std::vector<int> bitReverse;
    std::vector<std::complex<float>> twiddles;
    // inputFrame holds one full frame, with the newest hop written at frameStart..fftSize−1.
    // outputBuffer holds the finished hop being read out. overlapBuffer is twice the frame so a
    // frame can be added and then shifted by a hop. The per-bin arrays have halfSize + 1 entries,
    // DC to Nyquist.
    std::vector<float> window, inputFrame, outputBuffer, overlapBuffer, lastPhase, magnitude,
        trueFrequency, flatMagnitude, envelope, synthMagnitude, synthPhase;
    std::vector<std::complex<float>> fftBuffer, cepstrum, synthSpectrum;
    struct Voice
    {
        // Per-voice state. phaseAccumulator carries each bin's synthesis phase from one frame to
        // the next.
        std::vector<float> mappedMagnitude, mappedFrequency, phaseAccumulator;
        // Smoothed gain that pulls the voice's output energy towards the input's. It starts at 1
        // and moves only on frames with non-silent input.
        float energyGain = 1.0f;
    } voices[2];

    void prepare(double rate);
    float processSample(float x);
    void processFrame();
    void transform(std::complex<float>* data, bool inverse) const;
    void synthesise(Voice& voice, float ratio, float formantRatio, float level, float whisper);
};

constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.14159274f;

// Marsaglia xorshift32 step, then the top 24 bits scaled by 2^-24, giving a value in [0, 1). A
// zero state would stay zero forever.
float referenceNoiseUnit(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

void ReferenceVocoder::prepare(double rate)
{
    // Strictly above 60 kHz the frame doubles to 4096. At exactly 60000 it stays 2048, a case the
    // sizing test covers.
    const bool high = rate > 60000.0;
    fftSize = high ? 4096 : 2048;
    // Quarter-frame hop: each output sample is the sum of four overlapping frames.
    hopSize = fftSize / 4;
    frameStart = fftSize - hopSize;
    halfSize = fftSize / 2;
    const int n = fftSize;
    // bits = log2(fftSize), e.g. 11 for 2048. The size is assumed to be a power of two.
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    bitReverse.assign(static_cast<size_t>(n), 0);
    // Each index gets its low `bits` bits in reverse order. For n = 16: 1 → 8, 3 → 12, 6 → 6.
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                bitReverse[static_cast<size_t>(i)] |= 1 << (bits - 1 - b);
    twiddles.resize(static_cast<size_t>(n / 2));
    for (int j = 0; j < n / 2; ++j)
    {
        // A negative angle gives the forward kernel e^(−2πij/n). transform conjugates it for the
        // inverse.
        const float theta = static_cast<float>(j) * (-6.2831855f) / static_cast<float>(n);
        twiddles[static_cast<size_t>(j)] = {std::cos(theta), std::sin(theta)};
    }
    const size_t un = static_cast<size_t>(n), bins = static_cast<size_t>(halfSize + 1);
    window.resize(un);
    // Periodic Hann: the denominator is n, not n−1, so window[0] = 0 and window[n/2] = 1 exactly,
    // as the sizing test expects.
    for (size_t i = 0; i < un; ++i)
        window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * twoPi / static_cast<float>(n));
    for (auto* v : {&inputFrame, &outputBuffer})
        v->assign(un, 0.0f);
    overlapBuffer.assign(2 * un, 0.0f);
    for (auto* v : {&lastPhase, &magnitude, &trueFrequency, &flatMagnitude, &envelope,
                    &synthMagnitude, &synthPhase})
        v->assign(bins, 0.0f);
    for (auto* v : {&fftBuffer, &cepstrum, &synthSpectrum})
        v->assign(un, {});
    for (auto& voice : voices)
    {
        voice.mappedMagnitude.assign(bins, 0.0f);
        voice.mappedFrequency.assign(bins, 0.0f);
        voice.phaseAccumulator.assign(bins, 0.0f);
        voice.energyGain = 1.0f;
    }
    // 512 · 2π / 2048 = π/2. At 96 kHz both hop and size double, so the value is the same.
    phaseAdvance = static_cast<float>(hopSize) * twoPi / static_cast<float>(n);
    // Cepstral cutoff in quefrency samples, proportional to the rate: 44100 → 39, 96000 → 86, 8000
    // → int(7.2) = 7, raised to the floor of 12.
    lifterCutoff = std::max(12, static_cast<int>(0.0009 * rate));
    // Writing starts at the last hop, so the first frame runs after hopSize samples rather than a
    // full frame.
    writeIndex = frameStart;
}

float ReferenceVocoder::processSample(float x)
{
    inputFrame[static_cast<size_t>(writeIndex)] = x;
    // Reads the hop finished by the previous frame at the same offset, so each input sample leaves
    // through a later frame, not the one it entered.
    const float out = outputBuffer[static_cast<size_t>(writeIndex - frameStart)];
    // The index is reset before processFrame. processFrame slides inputFrame left by a hop, so the
    // next hop lands in the same slots.
    if (++writeIndex >= fftSize)
    {
        writeIndex = frameStart;
        processFrame();
    }
    return out;
}

// Iterative radix-2 decimation-in-time transform. It permutes into bit-reversed order, then runs
// butterflies of width a = 2, 4, … n. Neither direction is scaled, so forward then inverse
// multiplies by n.
void ReferenceVocoder::transform(std::complex<float>* data, bool inverse) const
{
    const int n = fftSize;
    for (int i = 0; i < n; ++i)
        if (i < bitReverse[static_cast<size_t>(i)])
            std::swap(data[i], data[bitReverse[static_cast<size_t>(i)]]);
    for (int a = 2; a <= n; a *= 2)
        for (int s = 0; s < n; s += a)
            for (int j = 0; j < a / 2; ++j)
            {
                // The n/a stride picks every (n/a)-th twiddle. For a = n that is the whole table;
                // for a = 2, only entry 0.
                std::complex<float> w = twiddles[static_cast<size_t>(n / a * j)];
                if (inverse)
                    w = std::conj(w);
                const std::complex<float> u = data[s + j];
                const std::complex<float> v = data[s + j + a / 2] * w;
                data[s + j] = u + v;
                data[s + j + a / 2] = u - v;
            }
}

// One analysis–synthesis frame: window and transform the input; unwrap phases into true bin
// frequencies; smooth the log magnitude into a spectral envelope by liftering the cepstrum; let
// both voices add into synthSpectrum; inverse transform; overlap-add; shift the buffers by a hop.
void ReferenceVocoder::processFrame()
{
    const int n = fftSize, h = halfSize, c = lifterCutoff;
    auto at = [](auto& v, int i) -> auto&
    {
        return v[static_cast<size_t>(i)];
    };
    for (int i = 0; i < n; ++i)
        at(fftBuffer, i) = {at(inputFrame, i) * at(window, i), 0.0f};
    transform(fftBuffer.data(), false);
    for (int i = 0; i <= h; ++i)
    {
        const std::complex<float> x = at(fftBuffer, i);
        const float phi = std::atan2(x.imag(), x.real());
        // Phase change since the last frame, minus the advance expected for bin i's centre
        // frequency.
        float d = phi - at(lastPhase, i) - static_cast<float>(i) * phaseAdvance;
        at(lastPhase, i) = phi;
        // Wraps the deviation into [−π, π) by subtracting the nearest multiple of 2π.
        d = d - std::floor(d / twoPi + 0.5f) * twoPi;
        // Converts the deviation into a bin offset. One bin of offset turns 2π/4 per hop, so a
        // deviation of π/2 gives i + 1.
        at(trueFrequency, i) = d * 4.0f / twoPi + static_cast<float>(i);
        at(magnitude, i) = std::hypot(x.real(), x.imag());
    }
    for (int i = 0; i <= h; ++i)
        at(cepstrum, i) = {std::log(at(magnitude, i) + 1e-7f), 0.0f};
    // Mirrors bins 1..h−1 so the log spectrum is real and even, which makes its transform (the
    // cepstrum) real.
    for (int k = 1; k <= h - 1; ++k)
        at(cepstrum, n - k) = at(cepstrum, k);
    // Unscaled inverse; the 1/n factor is applied inside the lifter loop below.
    transform(cepstrum.data(), true);
    for (int i = 0; i < n; ++i)
    {
        // q is the distance from quefrency zero, taking the wrap-around half of the array into
        // account.
        const int q = i <= h ? i : n - i;
        float weight = 0.0f;
        // Low-pass lifter: weight 1 below c, then a half-cosine over six samples down to 0. For
        // example, q = c gives 1, q = c+3 gives 0.5, and q ≥ c+6 gives 0.
        if (q < c)
            weight = 1.0f;
        else if (q < c + 6)
            weight = 0.5f + 0.5f * std::cos(static_cast<float>(q - c) * pi / 6.0f);
        at(cepstrum, i) = {at(cepstrum, i).real() * weight / static_cast<float>(n), 0.0f};
    }
    // Transforming the liftered cepstrum back gives the smoothed log magnitude in the real parts.
    transform(cepstrum.data(), false);
    for (int i = 0; i <= h; ++i)
    {
        // Clamping to ±30 keeps exp well inside float range.
        at(envelope, i) = std::exp(std::clamp(at(cepstrum, i).real(), -30.0f, 30.0f));
        // Divides the envelope out, leaving the harmonic fine structure. Voices re-apply an
        // envelope, optionally read at shifted positions.
        at(flatMagnitude, i) = at(magnitude, i) / (at(envelope, i) + 1e-9f);
    }
    // Cleared first because synthesise adds into it.
    std::fill(synthSpectrum.begin(), synthSpectrum.end(), std::complex<float>{});
    // Clamped once here, so a whisper of 5 behaves exactly like 1.
    const float whisper = std::clamp(whisperAmount, 0.0f, 1.0f);
    // The main voice goes first. Both voices draw from the one noise state, so swapping the calls
    // would change which noise each voice gets.
    synthesise(voices[0], mainRatio, mainFormantRatio, 1.0f, whisper);
    synthesise(voices[1], layerRatio, layerFormantRatio, layerGain, whisper);
    // DC and Nyquist are made real, and the upper half is the conjugate of the lower. The
    // Hermitian spectrum makes the inverse real.
    at(synthSpectrum, 0) = {at(synthSpectrum, 0).real(), 0.0f};
    at(synthSpectrum, h) = {at(synthSpectrum, h).real(), 0.0f};
    for (int j = 1; j <= h - 1; ++j)
        at(synthSpectrum, n - j) = std::conj(at(synthSpectrum, j));
    transform(synthSpectrum.data(), true);
    // Synthesis window again, then scaling. Squared Hann at 4× overlap sums to 1.5, and the
    // inverse transform is unscaled by n.
    for (int i = 0; i < n; ++i)
        at(overlapBuffer, i) +=
            at(window, i) * at(synthSpectrum, i).real() * (1.0f / (1.5f * static_cast<float>(n)));
    // The first hop of overlapBuffer now has all four contributions. It goes out, the rest slides
    // left by a hop, and the freed tail is zeroed for the next frame.
    std::copy(overlapBuffer.begin(), overlapBuffer.begin() + hopSize, outputBuffer.begin());
    std::copy(overlapBuffer.begin() + hopSize, overlapBuffer.begin() + hopSize + n,
              overlapBuffer.begin());
    std::fill(overlapBuffer.begin() + n, overlapBuffer.end(), 0.0f);
    // Drops the oldest hop of input, leaving frameStart..fftSize−1 to be overwritten.
    std::copy(inputFrame.begin() + hopSize, inputFrame.end(), inputFrame.begin());
}

void ReferenceVocoder::synthesise(Voice& voice, float ratio, float formantRatio, float level,
                                  float whisper)
{
    // A silent voice returns before any noise draw or gain update. At exactly 1e-4 the output is
    // identical to zero gain, which the threshold test relies on.
    if (level <= 1e-4f)
        return;
    const int h = halfSize;
    auto at = [](auto& v, int i) -> auto&
    {
        return v[static_cast<size_t>(i)];
    };
    std::fill(voice.mappedMagnitude.begin(), voice.mappedMagnitude.end(), 0.0f);
    std::fill(voice.mappedFrequency.begin(), voice.mappedFrequency.end(), 0.0f);
    // Moves each source bin j to the nearest target bin j · ratio, keeping the strongest source
    // per target and scaling its true frequency by ratio. For ratio 1.5, bin 3 goes to int(5.0) =
    // 5. The break is valid because t never decreases with j.
    for (int j = 0; j <= h; ++j)
    {
        const int t = static_cast<int>(static_cast<float>(j) * ratio + 0.5f);
        if (t > h)
            break;
        if (at(flatMagnitude, j) > at(voice.mappedMagnitude, t))
        {
            at(voice.mappedMagnitude, t) = at(flatMagnitude, j);
            at(voice.mappedFrequency, t) = ratio * at(trueFrequency, j);
        }
    }
    // For a ratio within 1e-4 of 1, the analysis phases are reused exactly instead of being
    // accumulated.
    const bool pass = std::fabs(ratio - 1.0f) < 1e-4f;
    double energyIn = 0.0, energyOut = 0.0;
    for (int k = 0; k <= h; ++k)
    {
        // The envelope is read at k / formantRatio with linear interpolation, e.g. ratio 2, k =
        // 301 gives halfway between bins 150 and 151. Reads past Nyquist use a tenth of the
        // Nyquist value. Since l < h here, li + 1 never exceeds h.
        const float l = static_cast<float>(k) / formantRatio;
        float m;
        if (l >= static_cast<float>(h))
            m = at(envelope, h) * 0.1f;
        else
        {
            const int li = static_cast<int>(std::floor(l));
            m = at(envelope, li) + (at(envelope, li + 1) - at(envelope, li)) * (l - std::floor(l));
        }
        float p;
        if (pass)
            p = at(lastPhase, k);
        else
        {
            // Inverse of the frequency estimate: bin offset back to radians per hop, plus the
            // expected advance, plus the previous synthesis phase. The sum is then wrapped into
            // [0, 2π).
            p = (at(voice.mappedFrequency, k) - static_cast<float>(k)) * twoPi / 4.0f +
                static_cast<float>(k) * phaseAdvance + at(voice.phaseAccumulator, k);
            p = p - std::floor(p / twoPi) * twoPi;
        }
        // Stored in pass-through too, so leaving pass-through continues from the analysis phases.
        at(voice.phaseAccumulator, k) = p;
        // Two draws per bin on every active call, even at zero whisper, so the noise sequence does
        // not depend on the whisper amount.
        const float r1 = referenceNoiseUnit(noiseState);
        const float r2 = referenceNoiseUnit(noiseState);
        // Whisper crossfades the mapped magnitude with noise in [0.5, 1.5), both shaped by the
        // envelope, and spreads the phase by up to ±π · whisper.
        at(synthMagnitude, k) =
            ((1.0f - whisper) * at(voice.mappedMagnitude, k) + (r1 + 0.5f) * whisper) * m;
        at(synthPhase, k) = whisper * pi * (2.0f * r2 - 1.0f) + p;
        // Input energy comes from the raw analysis magnitudes, output energy from the synthesised
        // ones before gain.
        energyIn += static_cast<double>(at(magnitude, k)) * at(magnitude, k);
        energyOut += static_cast<double>(at(synthMagnitude, k)) * at(synthMagnitude, k);
    }
    // e is the amplitude ratio that would equalise the two energies. With no output energy it
    // falls back to 1.
    const float e = energyOut > 1e-12 ? static_cast<float>(std::sqrt(energyIn / energyOut)) : 1.0f;
    // Moves 35% of the way towards e, clamped to [0.1, 12], per frame. Silent input leaves the
    // gain untouched, so silence keeps it at exactly 1.
    if (energyIn > 1e-8)
        voice.energyGain += (std::clamp(e, 0.1f, 12.0f) - voice.energyGain) * 0.35f;
    // level is applied after energy matching, so the layer adds its own energy on top of the main
    // voice.
    const float s = voice.energyGain * level;
    for (int k = 0; k <= h; ++k)
        at(synthSpectrum, k) += std::polar(s * at(synthMagnitude, k), at(synthPhase, k));
}

using Spectrum = std::vector<std::complex<double>>;

// O(n²) DFT in double precision, unscaled in both directions. Reducing k·i modulo n keeps the
// angle below 2π, limiting rounding in the argument.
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
        // The worst absolute error over all bins, later divided by the reference rms.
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
        // The real part is drawn before the imaginary one, so a seed fixes the whole sequence.
        const float re = generator.nextBipolar();
        v = {re, generator.nextBipolar()};
    }
    return x;
}

// A voice-like harmonic tone: every harmonic up to 5 kHz, falling 6 dB per octave.
Signal harmonicTone(double f0, double rate, int n, float amplitude = 0.3f)
{
    return sawtooth(f0, rate, n, amplitude, 5000.0);
}

Signal delayed(const Signal& x, int delay)
{
    // The first `delay` samples stay zero. A delay at least as long as the signal gives all zeros.
    Signal out(x.size(), 0.0f);
    for (size_t i = static_cast<size_t>(delay); i < x.size(); ++i)
        out[i] = x[i - static_cast<size_t>(delay)];
    return out;
}

Signal lowPassed(const Signal& x, double cutoffHz, double rate)
{
    // Two identically set filters in series give a steeper cut than one.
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
    // A fresh Fft is prepared for each size. The seed differs per direction, so forward and
    // inverse see different data. The tolerance is relative to the reference rms.
    for (const int n : {2, 4, 8, 64, 512, 2048})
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

// Both directions are unscaled, so a round trip returns n times the input; dividing by n must
// recover it.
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
    // Four-bit reversals, e.g. 1 (0001) → 8 (1000), 3 (0011) → 12 (1100).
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
    // The rates straddle the 60 kHz switch, and 60000 itself stays at 2048. The cutoffs follow
    // int(0.0009 · rate) with a floor of 12, so 8000 gives 12.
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
        // π/2 at every rate, since hop and size scale together.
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
    // mainRatio 1.2 keeps the main voice out of pass-through. The output at exactly 1e-4 must
    // match zero layer gain bit for bit, and anything above must differ: the cut is strict.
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
        // Measured over the second half only, after the voice's phase and gain have settled.
        const int begin = n / 2;
        // For +7 semitones: 200 · 2^(7/12) ≈ 299.7 Hz. The ratio must land within 0.5%.
        const double expected = f0 * std::pow(2.0, semitones / 12.0);
        const double measured = fundamentalHz(out.left, rate, begin, n, 60.0, 1000.0);
        EXPECT_NEAR(measured / expected, 1.0, 0.005) << semitones << " st: " << measured << " Hz";
        // The level is compared with the input shifted by the engine's latency, so both RMS
        // windows cover the same material.
        const Signal reference = delayed(in, engine->latencySamples());
        const double levelDb = toDb(rms(out.left, begin, n) / rms(reference, begin, n));
        EXPECT_LT(std::fabs(levelDb), 1.5) << semitones << " st: " << levelDb << " dB";
        EXPECT_TRUE(allFinite(out.left));
        // Both channels get the same input, so the outputs must be identical.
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
    // 48 and −100 semitones must clamp to ±36, i.e. ratios 8 and 1/8, with output identical to an
    // engine set right at the limit.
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
    // ±30 semitones clamp to one octave: ratio 2 up and 1/2 down.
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
    // +7 semitones of formant must raise the centroid by a factor between 1.25 and 2, and −7 lower
    // it to between 0.5 and 0.8, while the fundamental stays within 0.5%.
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
    // With the layer at zero level, nothing may appear an octave down (110 Hz) above −40 dB. At
    // full level it must reach at least −12 dB.
    EXPECT_LT(toDb(subA / fundamentalA), -40.0);
    EXPECT_GT(toDb(subB / fundamentalB), -12.0);
    // The combined voice still follows the input's loudness.
    const Signal reference = delayed(in, single->latencySamples());
    EXPECT_LT(std::fabs(toDb(rms(b.left, begin, n) / rms(reference, begin, n))), 1.5);
    // Adding the octave-down voice makes the combined period that of 110 Hz, so the detected
    // fundamental halves.
    EXPECT_NEAR(fundamentalHz(b.left, rate, begin, n, 60.0, 1000.0), f0 / 2, f0 / 2 * 0.005);

    // A layer a fifth up, main voice unchanged.
    auto fifth = makeEngine(rate, {{"layerPitch", 7.0f}, {"layerLevel", 1.0f}});
    const auto c = runEngine(*fifth, in, in);
    // 220 · 2^(7/12) ≈ 329.6 Hz. The layered run must show it strongly; the unlayered run must
    // not.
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
    // 48000 / 200 = 240 samples. Periodicity is searched over lags 237..243.
    const int period = static_cast<int>(rate / f0);
    // The level reference is the input delayed by 2048 samples.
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
    // Covers pass-through and shifted pitch, with whisper and the layer voice both active.
    for (const float pitch : {0.0f, 7.0f})
    {
        auto engine =
            makeEngine(48000, {{"pitch", pitch}, {"whisper", 0.5f}, {"layerLevel", 1.0f}});
        const Signal in = silence(20000);
        const auto out = runEngine(*engine, in, in);
        // Whisper noise rides on the 1e-7 floor of the log spectrum: far below audibility.
        EXPECT_LT(peak(out.left), 1e-6) << pitch;
        // Silent frames never pass the energy gate, so the gain must still be exactly its initial
        // 1.
        EXPECT_EQ(engine->vocoder.voices[0].energyGain, 1.0f);
    }
}

TEST(Fft, RealTransformsMatchTheComplexOne)
{
    for (const int n : {4, 8, 32, 1024})
    {
        Fft fft;
        fft.prepare(n);
        XorShift32 generator{static_cast<uint32_t>(n)};
        std::vector<float> signal(static_cast<size_t>(n));
        std::vector<std::complex<float>> complexSignal(static_cast<size_t>(n));
        for (size_t i = 0; i < signal.size(); ++i)
        {
            signal[i] = generator.nextBipolar();
            complexSignal[i] = signal[i];
        }
        const Spectrum reference = naiveDft(complexSignal, false);
        const size_t bins = static_cast<size_t>(n / 2 + 1);
        std::vector<float> re(bins), im(bins);
        // The real-input forward transform fills n/2 + 1 bins in separate real and imaginary
        // arrays, compared with the first half of the naive DFT.
        fft.forwardReal(signal.data(), re.data(), im.data());
        std::vector<std::complex<float>> half(bins);
        for (size_t k = 0; k < bins; ++k)
            half[k] = {re[k], im[k]};
        EXPECT_LT(relativeError(half, Spectrum(reference.begin(),
                                               reference.begin() + static_cast<long>(bins))),
                  2e-5)
            << n;

        // Inverse of a Hermitian spectrum: real output, unscaled (N times the signal).
        std::vector<float> back(static_cast<size_t>(n));
        fft.inverseReal(re.data(), im.data(), back.data());
        double worst = 0.0;
        for (size_t i = 0; i < back.size(); ++i)
            worst = std::max(
                worst, static_cast<double>(std::fabs(back[i] / static_cast<float>(n) - signal[i])));
        EXPECT_LT(worst, 1e-5) << n;

        // A real even spectrum (null imaginary parts) against the naive inverse.
        std::vector<std::complex<float>> even(static_cast<size_t>(n));
        for (size_t k = 0; k < bins; ++k)
            even[k] = re[k];
        for (size_t k = 1; k + 1 < bins; ++k)
            even[static_cast<size_t>(n) - k] = even[k];
        const Spectrum evenReference = naiveDft(even, true);
        // A null imaginary pointer is expected to mean all-zero imaginary parts, matching the
        // naive inverse of the mirrored real spectrum.
        fft.inverseReal(re.data(), nullptr, back.data());
        std::vector<std::complex<float>> backComplex(back.begin(), back.end());
        EXPECT_LT(relativeError(backComplex, evenReference), 2e-5) << n;
    }
}

TEST(PhaseVocoder, NoiseGeneratorAdvancesTwoDrawsPerBinAndVoice)
{
    // Without whisper the draws are skipped in one jump; the sequence must be the same as
    // drawing them one by one.
    for (const float whisper : {0.0f, 0.5f})
    {
        PhaseVocoder vocoder;
        vocoder.prepare(48000);
        // A non-unit ratio and full layer gain make both voices active, so both draw noise.
        vocoder.mainRatio = 0.8f;
        vocoder.layerGain = 1.0f;
        vocoder.whisperAmount = whisper;
        const Signal in = harmonicTone(200.0, 48000, 4096);
        for (float x : in)
            vocoder.processSample(x);
        // 4096 samples over a 512 hop give 8 frames, as the first frame fires after one hop.
        // Expected steps: 8 · 2 voices · 2 draws · 1025 bins = 32800.
        const int frames = 4096 / vocoder.hopSize;
        uint32_t expected = 0xC0FFEEu;
        for (int i = 0; i < frames * 2 * 2 * (vocoder.halfSize + 1); ++i)
        {
            expected ^= expected << 13;
            expected ^= expected >> 17;
            expected ^= expected << 5;
        }
        EXPECT_EQ(vocoder.noiseState, expected) << whisper;
    }
}

TEST(PhaseVocoder, MatchesAPlainTranscriptionOfTheFrame)
{
    struct Case
    {
        double rate;
        float ratio, formant, layerRatio, layerFormant, layerGain, whisper;
    };
    // The cases cover pass-through, upward and downward shifts, formant moves on either voice,
    // whisper at none, part and full, and three rates including the 4096-point size.
    const Case cases[] = {
        {48000, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f},
        {48000, 1.4983071f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f},
        {48000, 0.5f, 0.7937005f, 2.0f, 1.2599211f, 0.7f, 0.0f},
        {44100, 0.7491535f, 1.3348398f, 0.5f, 1.0f, 0.3f, 0.6f},
        {96000, 1.2599211f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const int n = 30000;
        // A tone over a noise floor: no bin sits at the level of rounding noise, where the
        // phases (and so the shifted voices) of any two implementations part ways.
        Signal in = lowPassed(harmonicTone(170.0, c.rate, n), 1500.0, c.rate);
        // A low-amplitude white-noise floor, seed 3.
        const Signal floor = whiteNoise(n, 0.01f, 3);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] += floor[i];
        PhaseVocoder fast;
        ReferenceVocoder plain;
        fast.prepare(c.rate);
        plain.prepare(c.rate);
        fast.mainRatio = plain.mainRatio = c.ratio;
        fast.mainFormantRatio = plain.mainFormantRatio = c.formant;
        fast.layerRatio = plain.layerRatio = c.layerRatio;
        fast.layerFormantRatio = plain.layerFormantRatio = c.layerFormant;
        fast.whisperAmount = plain.whisperAmount = c.whisper;
        Signal a(in.size()), b(in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            fast.layerGain = plain.layerGain = c.layerGain;
            a[i] = fast.processSample(in[i]);
            b[i] = plain.processSample(in[i]);
        }
        Signal difference(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            difference[i] = a[i] - b[i];
        // The difference must sit 80 dB below the reference output. Noise state must match exactly
        // and the main voice's gain to within 1e-4.
        const double errorDb = toDb(rms(difference) / rms(b));
        EXPECT_LT(errorDb, -80.0) << c.rate << " ratio " << c.ratio << " whisper " << c.whisper;
        EXPECT_EQ(fast.noiseState, plain.noiseState);
        EXPECT_NEAR(fast.voices[0].energyGain, plain.voices[0].energyGain, 1e-4f);
    }
}
