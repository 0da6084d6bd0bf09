#pragma once

// The whole real-time voice chain in one plain structure, held by value by the processor.
// Settings arrive by parameter ID (setParameter) and through the performance block; one
// call of process() runs a block of two channels in place. Each stage is a member that owns
// its lines, filters, modulation sources and smoothers; they are declared in chain order.

#include "Delay.h"
#include "Distortion.h"
#include "DspBlocks.h"
#include "EngineParams.h"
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

    // Sets a voice-chain parameter by its ID; performance parameters, unknown IDs and values
    // that are not finite are ignored. Choices are rounded to whole numbers.
    void setParameter(const char* paramID, float value);
    // The same by the parameter's index in kParameters (Parameters.h), without the search.
    void setParameterAt(int index, float value);
    // The rates the engine runs at; prepare takes a rate outside them (or not a number) as the
    // nearer end, so that no line's length can grow without bound.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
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
