#pragma once

// Signal generators, analysis helpers and a block driver shared by the engine tests.

#include "VoiceEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace morthwick::test
{

using Signal = std::vector<float>;

// Generators: every one returns numSamples samples at sampleRate.
Signal sine(double frequency, double sampleRate, int numSamples, float amplitude = 0.5f,
            double phase = 0.0);
// Sum of all harmonics below maxHarmonicHz (default: just below Nyquist), 1/k amplitudes,
// scaled so the peak is close to amplitude.
Signal sawtooth(double frequency, double sampleRate, int numSamples, float amplitude = 0.5f,
                double maxHarmonicHz = 0.0);
Signal whiteNoise(int numSamples, float amplitude = 0.5f, uint32_t seed = 12345);
Signal impulse(int numSamples, int position = 0, float amplitude = 1.0f);
Signal constant(int numSamples, float value);
Signal silence(int numSamples);
// The spoken phrase of tests/fixtures (48 kHz, mono); empty when the file cannot be read.
Signal spokenPhrase();

// Analysis. begin/end select a range; end < 0 means the whole signal.
double rms(const Signal& x, int begin = 0, int end = -1);
double peak(const Signal& x, int begin = 0, int end = -1);
double toDb(double linear);
// Fundamental by normalised autocorrelation, searched between minHz and maxHz, with
// parabolic refinement of the best lag.
double fundamentalHz(const Signal& x, double sampleRate, int begin, int end, double minHz = 40.0,
                     double maxHz = 1500.0);
// Amplitude-weighted mean frequency of the magnitude spectrum of one Hann-windowed frame.
double spectralCentroidHz(const Signal& x, double sampleRate, int begin, int length);
// Magnitude of one frequency in a range (single-bin DFT with a Hann window), as amplitude.
double toneAmplitude(const Signal& x, double frequency, double sampleRate, int begin, int length);
// Lag (in samples, 0..maxLag) at which y best matches x by cross-correlation.
int delayByCrossCorrelation(const Signal& x, const Signal& y, int maxLag);
// Peak of the normalised autocorrelation for lags in [minLag, maxLag]: near 1 for a periodic
// signal, small for noise.
double periodicity(const Signal& x, int begin, int end, int minLag, int maxLag);
bool allFinite(const Signal& x);

struct StereoSignal
{
    Signal left;
    Signal right;
};

// Runs the engine over a copy of the input in blocks of blockSize samples (or of the sizes
// returned by nextBlockSize, called once per block) and returns the output.
StereoSignal runEngine(VoiceEngine& engine, const Signal& left, const Signal& right,
                       int blockSize = 512);
StereoSignal runEngine(VoiceEngine& engine, const Signal& left, const Signal& right,
                       const std::function<int()>& nextBlockSize);

// An engine prepared at sampleRate with the given parameters set before preparation.
struct ParameterSetting
{
    const char* id;
    float value;
};
void prepareEngine(VoiceEngine& engine, double sampleRate,
                   std::initializer_list<ParameterSetting> settings = {});
// Prepares a fresh engine with the settings (mix 1 first), feeds it silence for three times
// its latency plus extraSamples, in blocks of blockSize, and returns the output: every stage
// must keep silence exactly silent.
StereoSignal renderSilence(double sampleRate, const std::vector<ParameterSetting>& settings,
                           int extraSamples, int blockSize);

// A new engine, prepared as prepareEngine does (engines are large: they live on the heap).
std::unique_ptr<VoiceEngine> makeEngine(double sampleRate,
                                        std::initializer_list<ParameterSetting> settings = {});
// The same, with the values process forms once per block before its samples already formed,
// for driving the character and modulation stages one sample at a time.
std::unique_ptr<VoiceEngine> makeStageEngine(double sampleRate,
                                             std::initializer_list<ParameterSetting> settings = {});

} // namespace morthwick::test
