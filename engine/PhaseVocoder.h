#pragma once

// FFT phase vocoder: pitch and formant shifting of a main voice and a layer voice, with
// whisper. Delays its input by exactly fftSize samples.

#include <complex>
#include <cstdint>
#include <vector>

namespace morthwick
{

// In-place iterative radix-2 complex transform, unscaled in both directions.
struct Fft
{
    int32_t size = 0;
    std::vector<int32_t> bitReverse;
    std::vector<std::complex<float>> twiddles;

    void prepare(int newSize);
    void perform(std::complex<float>* data, bool inverse) const;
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
    std::vector<std::complex<float>> fftBuffer;
    std::vector<std::complex<float>> cepstrum;
    std::vector<std::complex<float>> synthSpectrum;
    VocoderVoice voices[2];

    void prepare(double rate);
    void processFrame();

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

    // Builds one shifted voice from the current analysis and adds it to synthSpectrum.
    void synthesiseVoice(VocoderVoice& voice, float ratio, float formantRatio, float level,
                         float whisper);
};

} // namespace morthwick
