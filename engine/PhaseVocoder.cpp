#include "PhaseVocoder.h"
#include "Simd.h"

#include "MathConstants.h"
#include "VocoderMath.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{

uint32_t advanceNoise(uint32_t state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float noiseUnit(uint32_t draw)
{
    return static_cast<float>(draw >> 8) * (1.0f / 16777216.0f);
}

// The state after the steps whose single-bit images are the columns.
uint32_t jumpNoise(const uint32_t* columns, uint32_t state)
{
    uint32_t jumped = 0;
    for (int b = 0; b < 32; ++b)
        jumped ^= columns[b] & (0u - ((state >> b) & 1u));
    return jumped;
}

// The next count draws of the sequence from state, as four interleaved stretches of
// quarterLength draws (each started by a jump) plus a serial remainder, so the four
// shift-and-xor chains overlap. Returns the state after the last draw.
uint32_t drawNoise(uint32_t state, uint32_t* draws, int count, int quarterLength,
                   const uint32_t* quarterJump)
{
    uint32_t s0 = state;
    uint32_t s1 = jumpNoise(quarterJump, s0);
    uint32_t s2 = jumpNoise(quarterJump, s1);
    uint32_t s3 = jumpNoise(quarterJump, s2);
    uint32_t* d0 = draws;
    uint32_t* d1 = draws + quarterLength;
    uint32_t* d2 = draws + 2 * quarterLength;
    uint32_t* d3 = draws + 3 * quarterLength;
    int i = 0;
#if MORTHWICK_SSE2
    // The four stretches side by side in one register, four steps at a time; the transpose
    // moves bit patterns only.
    __m128i lanes = _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2), static_cast<int>(s1),
                                  static_cast<int>(s0));
    const auto advanceLanes = [](__m128i x)
    {
        x = _mm_xor_si128(x, _mm_slli_epi32(x, 13));
        x = _mm_xor_si128(x, _mm_srli_epi32(x, 17));
        return _mm_xor_si128(x, _mm_slli_epi32(x, 5));
    };
    for (; i + 4 <= quarterLength; i += 4)
    {
        const __m128i x0 = advanceLanes(lanes);
        const __m128i x1 = advanceLanes(x0);
        const __m128i x2 = advanceLanes(x1);
        const __m128i x3 = advanceLanes(x2);
        lanes = x3;
        const __m128i low01 = _mm_unpacklo_epi32(x0, x1);  // x0.0 x1.0 x0.1 x1.1
        const __m128i high01 = _mm_unpackhi_epi32(x0, x1); // x0.2 x1.2 x0.3 x1.3
        const __m128i low23 = _mm_unpacklo_epi32(x2, x3);
        const __m128i high23 = _mm_unpackhi_epi32(x2, x3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + i), _mm_unpacklo_epi64(low01, low23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + i), _mm_unpackhi_epi64(low01, low23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d2 + i), _mm_unpacklo_epi64(high01, high23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d3 + i), _mm_unpackhi_epi64(high01, high23));
    }
    alignas(16) uint32_t laneStates[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(laneStates), lanes);
    s0 = laneStates[0];
    s1 = laneStates[1];
    s2 = laneStates[2];
    s3 = laneStates[3];
#endif
    for (; i < quarterLength; ++i)
    {
        s0 = advanceNoise(s0);
        s1 = advanceNoise(s1);
        s2 = advanceNoise(s2);
        s3 = advanceNoise(s3);
        d0[i] = s0;
        d1[i] = s1;
        d2[i] = s2;
        d3[i] = s3;
    }
    uint32_t last = quarterLength > 0 ? s3 : state;
    for (int j = 4 * quarterLength; j < count; ++j)
    {
        last = advanceNoise(last);
        draws[j] = last;
    }
    return last;
}

// Sum of squares in double, in four interleaved partial sums so the additions can overlap.
double sumOfSquares(const float* x, int count)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        s0 += static_cast<double>(x[i]) * x[i];
        s1 += static_cast<double>(x[i + 1]) * x[i + 1];
        s2 += static_cast<double>(x[i + 2]) * x[i + 2];
        s3 += static_cast<double>(x[i + 3]) * x[i + 3];
    }
    for (; i < count; ++i)
        s0 += static_cast<double>(x[i]) * x[i];
    return (s0 + s1) + (s2 + s3);
}

// The per-bin loops, as free functions on restrict pointers so the compiler can vectorise
// them; each computes exactly the per-bin formula of its caller.

void multiply(const float* __restrict a, const float* __restrict b, float* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

void multiplyInPlace(float* __restrict x, const float* __restrict factors, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] *= factors[i];
}

// Phase, true frequency (in bins), magnitude and log magnitude of each analysis bin.
void analyseBins(const float* __restrict re, const float* __restrict im, float* __restrict phase,
                 float* __restrict frequency, float* __restrict magnitude,
                 float* __restrict logMagnitude, int count, float phaseAdvance, float overlapFactor)
{
    using namespace vocodermath;
    for (int i = 0; i < count; ++i)
    {
        const float phi = atan2Of(im[i], re[i]);
        float d = phi - phase[i] - static_cast<float>(i) * phaseAdvance;
        phase[i] = phi;
        d = d - floorOf(d / kTwoPi + 0.5f) * kTwoPi;
        frequency[i] = d * overlapFactor / kTwoPi + static_cast<float>(i);
        // hypot without overflow: the squares are formed in double.
        const double power =
            static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i];
        magnitude[i] = static_cast<float>(std::sqrt(power));
        logMagnitude[i] = logOf(magnitude[i] + 1e-7f);
    }
}

void envelopeBins(const float* __restrict logEnvelope, const float* __restrict magnitude,
                  float* __restrict envelope, float* __restrict flatMagnitude, int count)
{
    using namespace vocodermath;
    for (int i = 0; i < count; ++i)
    {
        const float v = logEnvelope[i];
        // Limited to +-30; a NaN goes to the lower limit.
        const float limited = v > -30.0f ? (v < 30.0f ? v : 30.0f) : -30.0f;
        envelope[i] = expOf(limited);
        flatMagnitude[i] = magnitude[i] / (envelope[i] + 1e-9f);
    }
}

// Advances each target bin's synthesis phase by its shifted true frequency over one hop.
void accumulatePhases(const float* __restrict mappedFrequency, float* __restrict accumulator,
                      int count, float phaseAdvance, float overlapFactor)
{
    using namespace vocodermath;
    for (int k = 0; k < count; ++k)
    {
        const float kf = static_cast<float>(k);
        float p =
            (mappedFrequency[k] - kf) * kTwoPi / overlapFactor + kf * phaseAdvance + accumulator[k];
        p = p - floorOf(p / kTwoPi) * kTwoPi;
        accumulator[k] = p;
    }
}

void addPolar(const float* __restrict magnitude, const float* __restrict phase, float scale,
              float* __restrict outReal, float* __restrict outImag, int count)
{
    using namespace vocodermath;
    for (int k = 0; k < count; ++k)
    {
        const float amplitude = scale * magnitude[k];
        float sine, cosine;
        sinCosOf(phase[k], sine, cosine);
        outReal[k] += amplitude * cosine;
        outImag[k] += amplitude * sine;
    }
}

void addWindowed(const float* __restrict window, const float* __restrict frame, float scale,
                 float* __restrict sum, int n)
{
    for (int i = 0; i < n; ++i)
        sum[i] += window[i] * frame[i] * scale;
}
} // namespace

void PhaseVocoder::prepare(double rate)
{
    overlap = 4;
    sampleRate = rate;
    if (rate > 60000.0)
    {
        fftSize = 4096;
        hopSize = 1024;
        frameStart = 3072;
        halfSize = 2048;
    }
    else
    {
        fftSize = 2048;
        hopSize = 512;
        frameStart = 1536;
        halfSize = 1024;
    }
    fft.prepare(fftSize);

    const size_t n = static_cast<size_t>(fftSize);
    const size_t bins = static_cast<size_t>(halfSize + 1);
    window.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * kTwoPi / static_cast<float>(n));

    inputFrame.assign(n, 0.0f);
    outputBuffer.assign(n, 0.0f);
    cepstrum.assign(n, 0.0f);
    timeFrame.assign(n, 0.0f);
    overlapBuffer.assign(2 * n, 0.0f);
    for (auto* v : {&lastPhase, &magnitude, &trueFrequency, &flatMagnitude, &envelope,
                    &synthMagnitude, &synthPhase, &fftReal, &fftImag, &envelopeLog, &scratchImag,
                    &synthReal, &synthImag, &envelopeAtTarget})
        v->assign(bins, 0.0f);
    inputEnergy = 0.0;
    for (auto& voice : voices)
    {
        voice.mappedMagnitude.assign(bins, 0.0f);
        voice.mappedFrequency.assign(bins, 0.0f);
        voice.phaseAccumulator.assign(bins, 0.0f);
        voice.energyGain = 1.0f;
    }

    phaseAdvance = static_cast<float>(hopSize) * kTwoPi / static_cast<float>(fftSize);
    lifterCutoff = std::max(12, static_cast<int>(0.0009 * rate));
    writeIndex = frameStart;

    // Lifter: 1 below the cutoff, a raised-cosine fade over 6 quefrency bins, then 0. The
    // 1 / N of the inverse transform is folded in (exact, N being a power of two).
    lifterWeights.assign(n, 0.0f);
    const float inverseSize = 1.0f / static_cast<float>(fftSize);
    for (int i = 0; i < fftSize; ++i)
    {
        const int q = i <= halfSize ? i : fftSize - i;
        float weight = 0.0f;
        if (q < lifterCutoff)
            weight = 1.0f;
        else if (q < lifterCutoff + 6)
            weight = 0.5f + 0.5f * std::cos(static_cast<float>(q - lifterCutoff) * kPi / 6.0f);
        lifterWeights[static_cast<size_t>(i)] = weight * inverseSize;
    }

    // Columns of the noise generator's jump over one voice's draws (2 per bin).
    const int drawsPerVoice = 2 * (halfSize + 1);
    noiseQuarterLength = drawsPerVoice / 4;
    for (int b = 0; b < 32; ++b)
    {
        uint32_t state = 1u << b;
        for (int i = 0; i < drawsPerVoice; ++i)
        {
            if (i == noiseQuarterLength)
                noiseQuarterJump[b] = state;
            state = advanceNoise(state);
        }
        noiseJump[b] = state;
    }
    noiseDraws.assign(static_cast<size_t>(drawsPerVoice), 0u);
}

void PhaseVocoder::processFrame()
{
    analyse();
    estimateEnvelope();

    std::fill(synthReal.begin(), synthReal.end(), 0.0f);
    std::fill(synthImag.begin(), synthImag.end(), 0.0f);
    const float whisper = std::clamp(whisperAmount, 0.0f, 1.0f);
    synthesiseVoice(voices[0], mainRatio, mainFormantRatio, mainGain, whisper);
    synthesiseVoice(voices[1], layerRatio, layerFormantRatio, layerGain, whisper);

    overlapAdd();
}

void PhaseVocoder::analyse()
{
    const int h = halfSize;
    multiply(inputFrame.data(), window.data(), timeFrame.data(), fftSize);
    fft.forwardReal(timeFrame.data(), fftReal.data(), fftImag.data());
    // The log magnitudes go straight into the cepstrum buffer (bins 0 ... H).
    analyseBins(fftReal.data(), fftImag.data(), lastPhase.data(), trueFrequency.data(),
                magnitude.data(), cepstrum.data(), h + 1, phaseAdvance,
                static_cast<float>(overlap));
    inputEnergy = sumOfSquares(magnitude.data(), h + 1);
}

void PhaseVocoder::estimateEnvelope()
{
    // The log spectrum is real and even, so its inverse transform is too: the real inverse
    // reads bins 0 ... H and mirrors the rest.
    fft.inverseReal(cepstrum.data(), nullptr, timeFrame.data());
    multiplyInPlace(timeFrame.data(), lifterWeights.data(), fftSize);
    fft.forwardReal(timeFrame.data(), envelopeLog.data(), scratchImag.data());
    envelopeBins(envelopeLog.data(), magnitude.data(), envelope.data(), flatMagnitude.data(),
                 halfSize + 1);
}

void PhaseVocoder::overlapAdd()
{
    const int n = fftSize;
    synthImag[0] = 0.0f;
    synthImag[static_cast<size_t>(halfSize)] = 0.0f;
    fft.inverseReal(synthReal.data(), synthImag.data(), timeFrame.data());

    const float outputScale = 1.0f / (1.5f * static_cast<float>(n));
    addWindowed(window.data(), timeFrame.data(), outputScale, overlapBuffer.data(), n);
    std::copy(overlapBuffer.begin(), overlapBuffer.begin() + hopSize, outputBuffer.begin());
    std::copy(overlapBuffer.begin() + hopSize, overlapBuffer.begin() + hopSize + n,
              overlapBuffer.begin());
    std::fill(overlapBuffer.begin() + n, overlapBuffer.end(), 0.0f);
    std::copy(inputFrame.begin() + hopSize, inputFrame.end(), inputFrame.begin());
}

void PhaseVocoder::synthesiseVoice(VocoderVoice& voice, float ratio, float formantRatio,
                                   float level, float whisper)
{
    using namespace vocodermath;
    if (level <= 1e-4f)
        return;
    const int h = halfSize;
    const size_t bins = static_cast<size_t>(h + 1);

    // Bin mapping: every target keeps the strongest flattened magnitude mapped onto it.
    float* __restrict mappedMagnitude = voice.mappedMagnitude.data();
    float* __restrict mappedFrequency = voice.mappedFrequency.data();
    std::fill(mappedMagnitude, mappedMagnitude + bins, 0.0f);
    std::fill(mappedFrequency, mappedFrequency + bins, 0.0f);
    const float* __restrict flat = flatMagnitude.data();
    const float* __restrict frequency = trueFrequency.data();
    for (int j = 0; j <= h; ++j)
    {
        const int t = static_cast<int>(static_cast<float>(j) * ratio + 0.5f);
        if (t > h)
            break;
        if (flat[j] > mappedMagnitude[t])
        {
            mappedMagnitude[t] = flat[j];
            mappedFrequency[t] = ratio * frequency[j];
        }
    }

    // The envelope read at k / formantRatio; one tenth of the top bin's beyond it.
    const float* __restrict env = envelope.data();
    float* __restrict shiftedEnvelope = envelopeAtTarget.data();
    const float topEnvelope = env[h] * 0.1f;
    if (formantRatio == 1.0f)
    {
        // l = k exactly: the interpolation returns envelope[k] itself.
        std::copy(env, env + h, shiftedEnvelope);
        shiftedEnvelope[h] = topEnvelope;
    }
    else
    {
        for (int k = 0; k <= h; ++k)
        {
            const float l = static_cast<float>(k) / formantRatio;
            if (l >= static_cast<float>(h))
            {
                shiftedEnvelope[k] = topEnvelope;
                continue;
            }
            const float lf = floorOf(l);
            const int li = static_cast<int>(lf);
            shiftedEnvelope[k] = env[li] + (env[li + 1] - env[li]) * (l - lf);
        }
    }

    // Phases: the analysis phases themselves at ratio 1, otherwise the accumulated ones.
    float* __restrict accumulator = voice.phaseAccumulator.data();
    float* __restrict phase = synthPhase.data();
    const bool pass = std::fabs(ratio - 1.0f) < 1e-4f;
    if (pass)
    {
        std::copy(lastPhase.begin(), lastPhase.end(), accumulator);
    }
    else
    {
        accumulatePhases(mappedFrequency, accumulator, h + 1, phaseAdvance,
                         static_cast<float>(overlap));
    }

    // Magnitudes, with whisper blending the excitation towards noise and scattering phases.
    // Without whisper the two draws per bin do not change the result, and the generator
    // jumps over them at once.
    float* __restrict synthMag = synthMagnitude.data();
    if (whisper == 0.0f)
    {
        multiply(mappedMagnitude, shiftedEnvelope, synthMag, h + 1);
        std::copy(accumulator, accumulator + h + 1, phase);
        noiseState = jumpNoise(noiseJump, noiseState);
    }
    else
    {
        noiseState = drawNoise(noiseState, noiseDraws.data(), 2 * (h + 1), noiseQuarterLength,
                               noiseQuarterJump);
        const uint32_t* __restrict draws = noiseDraws.data();
        for (int k = 0; k <= h; ++k)
        {
            const float r1 = noiseUnit(draws[2 * k]);
            const float r2 = noiseUnit(draws[2 * k + 1]);
            synthMag[k] = ((1.0f - whisper) * mappedMagnitude[k] + (r1 + 0.5f) * whisper) *
                          shiftedEnvelope[k];
            phase[k] = whisper * kPi * (2.0f * r2 - 1.0f) + accumulator[k];
        }
    }

    // Energy match against the input frame.
    const double outputEnergy = sumOfSquares(synthMag, h + 1);
    const float e =
        outputEnergy > 1e-12 ? static_cast<float>(std::sqrt(inputEnergy / outputEnergy)) : 1.0f;
    if (inputEnergy > 1e-8)
        voice.energyGain += (std::clamp(e, 0.1f, 12.0f) - voice.energyGain) * 0.35f;

    addPolar(synthMag, phase, voice.energyGain * level, synthReal.data(), synthImag.data(), h + 1);
}

} // namespace morthwick
