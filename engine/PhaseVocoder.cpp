#include "PhaseVocoder.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.14159274f;

float nextNoiseUnit(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}
} // namespace

void Fft::prepare(int newSize)
{
    size = newSize;
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    bitReverse.assign(static_cast<size_t>(size), 0);
    for (int i = 0; i < size; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                reversed |= 1 << (bits - 1 - b);
        bitReverse[static_cast<size_t>(i)] = reversed;
    }
    twiddles.assign(static_cast<size_t>(size / 2), {});
    for (int j = 0; j < size / 2; ++j)
    {
        const float theta = static_cast<float>(j) * (-6.2831855f) / static_cast<float>(size);
        twiddles[static_cast<size_t>(j)] = {std::cos(theta), std::sin(theta)};
    }
}

void Fft::perform(std::complex<float>* data, bool inverse) const
{
    for (int i = 0; i < size; ++i)
    {
        const int r = bitReverse[static_cast<size_t>(i)];
        if (i < r)
            std::swap(data[i], data[r]);
    }
    const float sign = inverse ? -1.0f : 1.0f;
    for (int a = 2; a <= size; a *= 2)
    {
        const int stride = size / a;
        const int half = a / 2;
        for (int s = 0; s < size; s += a)
        {
            for (int j = 0; j < half; ++j)
            {
                const std::complex<float> w = twiddles[static_cast<size_t>(stride * j)];
                const float wr = w.real();
                const float wi = sign * w.imag();
                const std::complex<float> u = data[s + j];
                const std::complex<float> x = data[s + j + half];
                const std::complex<float> v{x.real() * wr - x.imag() * wi,
                                            x.real() * wi + x.imag() * wr};
                data[s + j] = u + v;
                data[s + j + half] = u - v;
            }
        }
    }
}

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
        window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * twoPi / static_cast<float>(n));

    inputFrame.assign(n, 0.0f);
    outputBuffer.assign(n, 0.0f);
    fftBuffer.assign(n, {});
    cepstrum.assign(n, {});
    synthSpectrum.assign(n, {});
    overlapBuffer.assign(2 * n, 0.0f);
    for (auto* v : {&lastPhase, &magnitude, &trueFrequency, &flatMagnitude, &envelope,
                    &synthMagnitude, &synthPhase})
        v->assign(bins, 0.0f);
    for (auto& voice : voices)
    {
        voice.mappedMagnitude.assign(bins, 0.0f);
        voice.mappedFrequency.assign(bins, 0.0f);
        voice.phaseAccumulator.assign(bins, 0.0f);
        voice.energyGain = 1.0f;
    }

    phaseAdvance = static_cast<float>(hopSize) * twoPi / static_cast<float>(fftSize);
    lifterCutoff = std::max(12, static_cast<int>(0.0009 * rate));
    writeIndex = frameStart;
}

void PhaseVocoder::processFrame()
{
    const int n = fftSize;
    const int h = halfSize;
    const int c = lifterCutoff;

    for (int i = 0; i < n; ++i)
        fftBuffer[static_cast<size_t>(i)] = {inputFrame[static_cast<size_t>(i)] * window[static_cast<size_t>(i)], 0.0f};
    fft.perform(fftBuffer.data(), false);

    for (int i = 0; i <= h; ++i)
    {
        const std::complex<float> x = fftBuffer[static_cast<size_t>(i)];
        const float phi = std::atan2(x.imag(), x.real());
        float d = phi - lastPhase[static_cast<size_t>(i)] - static_cast<float>(i) * phaseAdvance;
        lastPhase[static_cast<size_t>(i)] = phi;
        d = d - std::floor(d / twoPi + 0.5f) * twoPi;
        trueFrequency[static_cast<size_t>(i)] = d * static_cast<float>(overlap) / twoPi + static_cast<float>(i);
        magnitude[static_cast<size_t>(i)] = std::hypot(x.real(), x.imag());
    }

    for (int i = 0; i <= h; ++i)
        cepstrum[static_cast<size_t>(i)] = {std::log(magnitude[static_cast<size_t>(i)] + 1e-7f), 0.0f};
    for (int k = 1; k <= h - 1; ++k)
        cepstrum[static_cast<size_t>(n - k)] = cepstrum[static_cast<size_t>(k)];
    fft.perform(cepstrum.data(), true);
    const float invN = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
    {
        const int q = i <= h ? i : n - i;
        float weight = 0.0f;
        if (q < c)
            weight = 1.0f;
        else if (q < c + 6)
            weight = 0.5f + 0.5f * std::cos(static_cast<float>(q - c) * pi / 6.0f);
        cepstrum[static_cast<size_t>(i)] = {cepstrum[static_cast<size_t>(i)].real() * weight * invN, 0.0f};
    }
    fft.perform(cepstrum.data(), false);
    for (int i = 0; i <= h; ++i)
    {
        const float logEnvelope = std::clamp(cepstrum[static_cast<size_t>(i)].real(), -30.0f, 30.0f);
        envelope[static_cast<size_t>(i)] = std::exp(logEnvelope);
        flatMagnitude[static_cast<size_t>(i)] = magnitude[static_cast<size_t>(i)] / (envelope[static_cast<size_t>(i)] + 1e-9f);
    }

    std::fill(synthSpectrum.begin(), synthSpectrum.end(), std::complex<float>{});
    const float whisper = std::clamp(whisperAmount, 0.0f, 1.0f);
    synthesiseVoice(voices[0], mainRatio, mainFormantRatio, mainGain, whisper);
    synthesiseVoice(voices[1], layerRatio, layerFormantRatio, layerGain, whisper);

    synthSpectrum[0] = {synthSpectrum[0].real(), 0.0f};
    synthSpectrum[static_cast<size_t>(h)] = {synthSpectrum[static_cast<size_t>(h)].real(), 0.0f};
    for (int j = 1; j <= h - 1; ++j)
        synthSpectrum[static_cast<size_t>(n - j)] = std::conj(synthSpectrum[static_cast<size_t>(j)]);
    fft.perform(synthSpectrum.data(), true);

    const float outputScale = 1.0f / (1.5f * static_cast<float>(n));
    for (int i = 0; i < n; ++i)
        overlapBuffer[static_cast<size_t>(i)] += window[static_cast<size_t>(i)] * synthSpectrum[static_cast<size_t>(i)].real() * outputScale;
    for (int i = 0; i < hopSize; ++i)
        outputBuffer[static_cast<size_t>(i)] = overlapBuffer[static_cast<size_t>(i)];
    std::copy(overlapBuffer.begin() + hopSize, overlapBuffer.begin() + hopSize + n, overlapBuffer.begin());
    std::fill(overlapBuffer.begin() + n, overlapBuffer.end(), 0.0f);
    std::copy(inputFrame.begin() + hopSize, inputFrame.end(), inputFrame.begin());
}

void PhaseVocoder::synthesiseVoice(VocoderVoice& voice, float ratio, float formantRatio,
                                   float level, float whisper)
{
    if (level <= 1e-4f)
        return;
    const int h = halfSize;
    std::fill(voice.mappedMagnitude.begin(), voice.mappedMagnitude.end(), 0.0f);
    std::fill(voice.mappedFrequency.begin(), voice.mappedFrequency.end(), 0.0f);
    for (int j = 0; j <= h; ++j)
    {
        const int t = static_cast<int>(static_cast<float>(j) * ratio + 0.5f);
        if (t > h)
            break;
        const float flat = flatMagnitude[static_cast<size_t>(j)];
        if (flat > voice.mappedMagnitude[static_cast<size_t>(t)])
        {
            voice.mappedMagnitude[static_cast<size_t>(t)] = flat;
            voice.mappedFrequency[static_cast<size_t>(t)] = ratio * trueFrequency[static_cast<size_t>(j)];
        }
    }

    const bool pass = std::fabs(ratio - 1.0f) < 1e-4f;
    double energyIn = 0.0;
    double energyOut = 0.0;
    for (int k = 0; k <= h; ++k)
    {
        const size_t kk = static_cast<size_t>(k);
        const float l = static_cast<float>(k) / formantRatio;
        float m;
        if (l >= static_cast<float>(h))
            m = envelope[static_cast<size_t>(h)] * 0.1f;
        else
        {
            const float lf = std::floor(l);
            const size_t li = static_cast<size_t>(lf);
            m = envelope[li] + (envelope[li + 1] - envelope[li]) * (l - lf);
        }

        float p;
        if (pass)
        {
            p = lastPhase[kk];
            voice.phaseAccumulator[kk] = p;
        }
        else
        {
            p = (voice.mappedFrequency[kk] - static_cast<float>(k)) * twoPi / static_cast<float>(overlap) +
                static_cast<float>(k) * phaseAdvance + voice.phaseAccumulator[kk];
            p = p - std::floor(p / twoPi) * twoPi;
            voice.phaseAccumulator[kk] = p;
        }

        const float r1 = nextNoiseUnit(noiseState);
        const float r2 = nextNoiseUnit(noiseState);
        synthMagnitude[kk] = ((1.0f - whisper) * voice.mappedMagnitude[kk] + (r1 + 0.5f) * whisper) * m;
        synthPhase[kk] = whisper * pi * (2.0f * r2 - 1.0f) + p;
        energyIn += static_cast<double>(magnitude[kk]) * magnitude[kk];
        energyOut += static_cast<double>(synthMagnitude[kk]) * synthMagnitude[kk];
    }

    const float e = energyOut > 1e-12 ? static_cast<float>(std::sqrt(energyIn / energyOut)) : 1.0f;
    if (energyIn > 1e-8)
        voice.energyGain += (std::clamp(e, 0.1f, 12.0f) - voice.energyGain) * 0.35f;

    const float s = voice.energyGain * level;
    for (int k = 0; k <= h; ++k)
    {
        const size_t kk = static_cast<size_t>(k);
        const float amplitude = s * synthMagnitude[kk];
        synthSpectrum[kk] += std::complex<float>{amplitude * std::cos(synthPhase[kk]),
                                                 amplitude * std::sin(synthPhase[kk])};
    }
}

} // namespace morthwick
