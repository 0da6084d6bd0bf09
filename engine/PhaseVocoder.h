#pragma once

// FFT phase vocoder: pitch and formant shifting of a main voice and a layer voice, with
// whisper. Delays its input by exactly fftSize samples.

#include "AlwaysInline.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace morthwick
{

// Iterative radix-2 complex transform, unscaled in both directions. The butterflies run on
// split real and imaginary arrays with one contiguous twiddle table per stage, so the inner
// loop is branch-free and vectorises; real signals go through a half-size complex transform.
struct Fft
{
    int32_t size = 0;
    std::vector<int32_t> bitReverse;
    std::vector<std::complex<float>> twiddles;

    // Where sample i of the size / 2 transform goes: bit reversal, and from 16 points up each
    // block of 16 transposed as 4 x 4 (point 4a + b at 4b + a), the order transformHalfOrder
    // takes.
    std::vector<int32_t> halfOrder;
    // Entries [h, 2h) hold the twiddles of the stage whose butterflies span h: the factors of
    // the full-size table, taken at stride size / 2h.
    std::vector<float> stageCos, stageSin;
    std::vector<float> workReal, workImag;

    void prepare(int newSize);
    void perform(std::complex<float>* data, bool inverse);
    // Bins 0 ... size/2 of the forward transform of size real samples.
    void forwardReal(const float* input, float* outReal, float* outImag);
    // The size real samples of the inverse transform of the Hermitian spectrum whose bins
    // 0 ... size/2 are given (the imaginary parts of bins 0 and size/2 are taken as 0;
    // inImag may be null for a real spectrum). output must not overlap the input.
    void inverseReal(const float* inReal, const float* inImag, float* output);

    // Forward transform of n <= size points that already stand in bit-reversed order.
    void transformBitReversed(float* re, float* im, int n) const;
    // Forward transform of size / 2 points placed by halfOrder.
    void transformHalfOrder(float* re, float* im) const;
};

struct VocoderVoice
{
    std::vector<float> mappedMagnitude;
    std::vector<float> mappedFrequency;
    std::vector<float> phaseAccumulator;
    float energyGain = 1.0f;
};

struct PhaseVocoder
{
    float mainRatio = 1.0f;
    float layerRatio = 0.5f;
    float mainFormantRatio = 1.0f;
    float layerFormantRatio = 1.0f;
    float mainGain = 1.0f;
    float layerGain = 0.0f;
    float whisperAmount = 0.0f;
    double sampleRate = 48000.0;
    int32_t fftSize = 2048;
    int32_t overlap = 4;
    int32_t hopSize = 512;
    int32_t frameStart = 1536;
    int32_t halfSize = 1024;
    int32_t writeIndex = 1536;
    int32_t lifterCutoff = 40;
    float phaseAdvance = 0.0f;
    Fft fft;
    uint32_t noiseState = 0xC0FFEEu;
    std::vector<float> window;
    std::vector<float> inputFrame;
    std::vector<float> outputBuffer;
    std::vector<float> overlapBuffer;
    std::vector<float> lastPhase;
    std::vector<float> magnitude;
    std::vector<float> trueFrequency;
    std::vector<float> flatMagnitude;
    std::vector<float> envelope;
    std::vector<float> synthMagnitude;
    std::vector<float> synthPhase;
    // The spectra keep only bins 0 ... halfSize, split into real and imaginary parts; the
    // upper half of a real signal's spectrum is the mirror image and is never stored.
    std::vector<float> fftReal, fftImag;     // analysis spectrum
    std::vector<float> cepstrum;             // N entries, real: the transform is even and real
    std::vector<float> envelopeLog;          // liftered log spectrum (real part; N/2 + 1)
    std::vector<float> scratchImag;          // imaginary part of that transform, discarded
    std::vector<float> synthReal, synthImag; // sum of the voices' spectra
    std::vector<float> timeFrame;            // N: windowed input, then the resynthesised frame
    std::vector<float> envelopeAtTarget;     // N/2 + 1: a voice's formant-shifted envelope
    std::vector<float> lifterWeights;        // N: lifter weight / N per quefrency
    double inputEnergy = 0.0;                // sum of magnitude^2 of the current frame
    // noiseState after 2 (N/2 + 1) draws is the GF(2)-linear map of the state given by these
    // columns, so a voice without whisper skips its draws in 32 steps.
    uint32_t noiseJump[32] = {};
    // The same for a quarter of those draws: a voice with whisper runs its draws as four
    // interleaved stretches of the one sequence, each started by this jump from the one before.
    uint32_t noiseQuarterJump[32] = {};
    int32_t noiseQuarterLength = 0;
    std::vector<uint32_t> noiseDraws; // one voice's draws, in sequence order
    VocoderVoice voices[2];

    void prepare(double rate);
    MORTHWICK_NEVER_INLINE void processFrame();

    // One sample of the hand-off: stores the mono input, returns the output of the
    // current hop, and runs a frame once the input frame is full.
    float processSample(float monoInput)
    {
        inputFrame[static_cast<size_t>(writeIndex)] = monoInput;
        const float out = outputBuffer[static_cast<size_t>(writeIndex - frameStart)];
        if (++writeIndex >= fftSize)
        {
            writeIndex = frameStart;
            processFrame();
        }
        return out;
    }

    // Builds one shifted voice from the current analysis and adds it to the synthesis spectrum.
    void synthesiseVoice(VocoderVoice& voice, float ratio, float formantRatio, float level,
                         float whisper);
    void analyse();
    void estimateEnvelope();
    void overlapAdd();
};

} // namespace morthwick
