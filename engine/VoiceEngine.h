#pragma once

// The whole real-time voice chain in one plain structure, held by value by the processor.
// Settings arrive by parameter ID (setParameter) and through the performance block; one
// call of process() runs a block of two channels in place. Each stage is a member that owns
// its lines, filters, modulation sources and smoothers; they are declared in chain order.

#include "Delay.h"
#include "Distortion.h"
#include "DspBlocks.h"
#include "FrontEnd.h"
#include "Growl.h"
#include "Legion.h"
#include "Lofi.h"
#include "MultimodeFilter.h"
#include "PerformanceEffects.h"
#include "PhaseVocoder.h"
#include "Rasp.h"
#include "Reverb.h"
#include "ReverseEchoes.h"
#include "RingModulator.h"
#include "Wobble.h"

#include <cstdint>

namespace morthwick
{

// One field per voice-chain parameter, named like the parameter ID, in layout order.
struct EngineParams
{
    float inputDb = 0.0f;
    float pitch = 0.0f;
    float formant = 0.0f;
    float whisper = 0.0f;
    float layerPitch = -12.0f;
    float layerFormant = 0.0f;
    float layerLevel = 0.0f;
    float growl = 0.0f;
    float rasp = 0.0f;
    float ringMix = 0.0f;
    float ringFreq = 80.0f;
    int32_t distType = 0;
    float distDrive = 0.0f;
    int32_t filterType = 0;
    float cutoff = 2000.0f;
    float resonance = 0.2f;
    float wobble = 0.0f;
    float legion = 0.0f;
    float legionSpread = 0.5f;
    float reverseMix = 0.0f;
    float reverseLength = 0.5f;
    float delayMix = 0.0f;
    float delayTime = 350.0f;
    float delayFeedback = 0.4f;
    int32_t delayType = 1;
    float reverbMix = 0.0f;
    float reverbSize = 0.6f;
    float lofi = 0.0f;
    float lofiNoise = 0.0f;
    float mix = 1.0f;
    float outputDb = 0.0f;
};

struct VoiceEngine
{
    EngineParams params;
    double sampleRate = 48000.0;

    // The chain, in signal order.
    FrontEnd frontEnd;
    OnePoleSmoother layerLevelSmoother; // the vocoder's layer gain
    PhaseVocoder vocoder;
    Growl growl;
    Rasp rasp;
    RingModulator ringModulator;
    Distortion distortion;
    MultimodeFilter filter;
    Wobble wobble;
    Legion legion;
    ReverseEchoes reverse;
    Delay delay;
    Reverb reverb;
    OnePoleSmoother mixSmoother, outputGainSmoother;
    PerformanceEffects performance;
    Lofi lofi;

    // The one generator the rasp, the "Radio" curve, the "Analog" delay and the lo-fi noise
    // draw from, in that order within a sample (see process).
    XorShift32 random{0xDEADBEEFu};

    void setParameter(const char* paramID, float value);
    void prepare(double newSampleRate, int maxBlockSize);
    void snapSmoothers();
    void process(float* left, float* right, int numSamples);
    // The values the stages form once per block from the parameters, before its samples.
    void beginStageBlocks();

    // Latency of the whole engine in samples, valid after prepare.
    int latencySamples() const { return vocoder.fftSize; }

    static float safetyClip(float x);
};

} // namespace morthwick
