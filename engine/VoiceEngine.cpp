/*
 * Runs the voice chain over a block of two channels in place. process sets the vocoder's pitch and
 * formant ratios once per block, gives every parameter smoother its new target and lets each stage
 * form its per-block values. It then works in stretches of up to 256 samples: first the front end
 * and vocoder, then the rest of the chain to the dry/wet mix, performance effects, lo-fi and a
 * soft clip. forEachParameterSmoother pairs each smoother with its target, so prepare,
 * snapSmoothers and process all walk the same list. prepare must run before process, and
 * setParameterAt only writes params, which are read at the start of the next block.
 */
#include "VoiceEngine.h"
#include "FastTanh.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define MORTHWICK_HAS_MXCSR 1
#endif

namespace morthwick
{

namespace
{
// Converts decibels to a linear factor: 0 dB gives 1, -6 dB about 0.5 and +20 dB gives 10.
float decibelsToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Clamps the shift to plus or minus limit semitones before converting. So 12 gives a ratio of 2,
// -12 gives 0.5, and 40 with a limit of 36 gives 8.
float semitonesToRatio(float semitones, float limit)
{
    return std::exp2(std::clamp(semitones, -limit, limit) / 12.0f);
}

// Subnormal numbers are flushed to zero while a block runs: decaying filter, reverb and
// smoother states would otherwise spend their last seconds in subnormal arithmetic, which
// costs many times the normal rate, far below anything audible. The caller's mode is restored.
struct FlushSubnormals
{
#if MORTHWICK_HAS_MXCSR
    static constexpr unsigned int flushBits = 0x8040u; // flush to zero, denormals are zero
    // Initialised before the constructor body sets the bits, so the destructor restores exactly
    // the caller's mode.
    unsigned int saved = _mm_getcsr();
    FlushSubnormals()
    {
        _mm_setcsr(saved | flushBits);
    }
    ~FlushSubnormals()
    {
        _mm_setcsr(saved);
    }
#else
    FlushSubnormals() = default;
#endif
    // Not copyable: a copy's destructor would restore the saved mode a second time.
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;
};

// Every parameter smoother with the value it heads for; gains are smoothed as linear factors.
template <typename Apply> void forEachParameterSmoother(VoiceEngine& engine, Apply&& apply)
{
    const EngineParams& p = engine.params;
    apply(engine.frontEnd.inputGainSmoother, decibelsToGain(p.inputDb));
    apply(engine.layerLevelSmoother, p.layerLevel);
    apply(engine.growl.amountSmoother, p.growl);
    apply(engine.rasp.amountSmoother, p.rasp);
    apply(engine.ringModulator.mixSmoother, p.ringMix);
    apply(engine.distortion.driveSmoother, p.distDrive);
    apply(engine.filter.cutoffSmoother, p.cutoff);
    apply(engine.filter.resonanceSmoother, p.resonance);
    apply(engine.wobble.depthSmoother, p.wobble);
    apply(engine.legion.amountSmoother, p.legion);
    apply(engine.legion.spreadSmoother, p.legionSpread);
    apply(engine.reverse.mixSmoother, p.reverseMix);
    apply(engine.delay.mixSmoother, p.delayMix);
    apply(engine.delay.timeSmoother, p.delayTime);
    apply(engine.delay.feedbackSmoother, p.delayFeedback);
    apply(engine.reverb.mixSmoother, p.reverbMix);
    apply(engine.mixSmoother, p.mix);
    apply(engine.outputGainSmoother, decibelsToGain(p.outputDb));
    apply(engine.lofi.amountSmoother, p.lofi);
    apply(engine.lofi.noiseSmoother, p.lofiNoise);
}
} // namespace

// Searches kParameters on every call. Callers that already hold the index, as the processor's
// bindings do, use setParameterAt directly.
void VoiceEngine::setParameter(const char* paramID, float value)
{
    const int index = findParameter(paramID);
    if (index >= 0)
        setParameterAt(index, value);
}

void VoiceEngine::setParameterAt(int index, float value)
{
    // Out-of-range indices and NaN or infinite values leave params unchanged, so such a value
    // never reaches a smoother.
    if (index < 0 || index >= kParameterCount || !std::isfinite(value))
        return;
    // An entry points at either a float or a choice member of EngineParams; one whose two pointers
    // are both null changes nothing.
    const ParameterField& field = kParameters[index].field;
    if (field.engineFloat != nullptr)
        params.*field.engineFloat = value;
    else if (field.engineChoice != nullptr)
        params.*field.engineChoice = wholeNumber(value);
}

void VoiceEngine::prepare(double newSampleRate, int /*maxBlockSize*/)
{
    // Clamps the rate, so 1,000,000 becomes 768000 and 4000 becomes 8000. A NaN fails both
    // comparisons and becomes kMinSampleRate.
    sampleRate = newSampleRate > kMaxSampleRate    ? kMaxSampleRate
                 : newSampleRate >= kMinSampleRate ? newSampleRate
                                                   : kMinSampleRate;
    // The vocoder is prepared first because the front end and the performance latency offset both
    // take its fftSize.
    vocoder.prepare(sampleRate);
    frontEnd.prepare(sampleRate, vocoder.fftSize);

    // Every smoother first gets 30 ms; the delay time's 250 ms is set afterwards and would be lost
    // if this order were swapped.
    forEachParameterSmoother(*this, [this](OnePoleSmoother& smoother, float)
                             { smoother.setTime(sampleRate, 30.0f); });
    // Delay time changes glide, bending the echoes' pitch.
    delay.timeSmoother.setTime(sampleRate, 250.0f);
    // Starts every smoother at the current params instead of gliding from old values on the first
    // block.
    snapSmoothers();

    growl.prepare(sampleRate);
    rasp.prepare(sampleRate);
    distortion.prepare(sampleRate);
    filter.prepare(sampleRate);
    wobble.prepare(sampleRate);
    legion.prepare(sampleRate);
    reverse.prepare(sampleRate);
    delay.prepare(sampleRate);
    reverb.prepare(sampleRate);
    performance.prepare(sampleRate);
    // Shifts the performance effects' timing by the vocoder's delay of one fftSize, the same
    // figure latencySamples reports.
    performance.latencyOffset = vocoder.fftSize;
    lofi.prepare(sampleRate);
}

void VoiceEngine::beginStageBlocks()
{
    // Choice parameters such as distType and filterType reach their stages only through these
    // calls, so they change only at block boundaries.
    ringModulator.beginBlock(params.ringFreq, sampleRate);
    distortion.beginBlock(params.distType);
    filter.beginBlock(params.filterType);
    reverse.beginBlock(params.reverseLength);
    delay.beginBlock(params.delayType);
    reverb.beginBlock(params.reverbSize);
    lofi.beginBlock(params.lofi);
}

void VoiceEngine::snapSmoothers()
{
    forEachParameterSmoother(*this,
                             [](OnePoleSmoother& smoother, float value) { smoother.snap(value); });
}

// Magnitudes below 0.9 pass unchanged; above that the curve bends with a slope of 1 at 0.9, so
// there is no corner. An input of 1.2 gives about 0.9 + 0.3 * tanh(1), roughly 1.13. Samples that
// are NaN or infinite become silence.
float VoiceEngine::safetyClip(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    const float magnitude = std::fabs(x);
    if (magnitude < 0.9f)
        return x;
    const float shaped = 0.9f + 0.3f * fastTanh((magnitude - 0.9f) / 0.3f);
    return x < 0.0f ? -shaped : shaped;
}

void VoiceEngine::process(float* left, float* right, int numSamples)
{
    // A negative count is treated as an empty block, but the per-block updates below still run
    // once.
    numSamples = std::max(numSamples, 0);
    // Lives to the end of the function, so the caller's floating-point mode comes back on every
    // exit.
    const FlushSubnormals flushSubnormals;

    performance.advanceDive(numSamples);
    const float dive = performance.diveOffset;
    // Pitch and dive are summed before the clamp. For example, pitch -30 with a dive of -12 is
    // held at -36, a ratio of 0.125.
    vocoder.mainRatio = semitonesToRatio(params.pitch + dive, 36.0f);
    vocoder.layerRatio = semitonesToRatio(params.layerPitch + dive, 36.0f);
    vocoder.mainFormantRatio = semitonesToRatio(params.formant, 12.0f);
    vocoder.layerFormantRatio = semitonesToRatio(params.layerFormant, 12.0f);
    vocoder.whisperAmount = params.whisper;

    // Targets are set once per block; each next() in the loops below then moves a smoother by one
    // sample.
    forEachParameterSmoother(*this, [](OnePoleSmoother& smoother, float value)
                             { smoother.setTarget(value); });

    beginStageBlocks();

    const bool performanceIdle = performance.beginIdleBlock(numSamples);
    // The processor passes the same pointer for both channels when its buffer has one channel. The
    // chain still runs in stereo, and the two results are averaged back into that channel.
    const bool mono = left == right;

    // The front of the chain (input gain, dry lines, vocoder, level match) runs over a stretch
    // of samples before the rest does: in its own short loop the level match's divide and
    // square root overlap from sample to sample instead of holding up the long chain.
    constexpr int stretch = 256;
    // Fixed stack buffers, so any block length runs without heap use or knowledge of maxBlockSize.
    float voice[stretch];
    float dryLeftOut[stretch];
    float dryRightOut[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        // The last stretch may be shorter: 600 samples run as 256, 256 and 88.
        const int count = std::min(stretch, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            float dryL;
            float dryR;
            const float in = frontEnd.takeInput(left[start + i], right[start + i], dryL, dryR);
            dryLeftOut[i] = dryL;
            dryRightOut[i] = dryR;
            vocoder.layerGain = layerLevelSmoother.next();
            voice[i] = frontEnd.matchLevel(vocoder.processSample(in), dryL, dryR);
        }

        // The rest of the chain. The shared generator is drawn by the rasp, the "Radio" curve,
        // the "Analog" delay and the lo-fi noise, in this order within each sample.
        for (int i = 0; i < count; ++i)
        {
            const int j = start + i;
            const float dryL = dryLeftOut[i];
            const float dryR = dryRightOut[i];
            float v = voice[i];
            v = growl.process(v);
            v = rasp.process(v, random);
            v = ringModulator.process(v);
            v = distortion.process(v, growl.level(), random);
            v = filter.process(v);
            v = wobble.process(v);

            float l;
            float r;
            legion.process(v, l, r);
            reverse.process(l, r);

            // When stutterTails is on, the gate scales the wet signal before the delay and reverb
            // and the dry signal in the mix. Echoes and reverb already under way keep sounding.
            float gate = 1.0f;
            if (performance.stutterTails)
            {
                gate = performance.stutterGain(j);
                l *= gate;
                r *= gate;
            }

            delay.process(l, r, random);
            reverb.process(l, r);

            const float m = mixSmoother.next();
            const float gOut = outputGainSmoother.next();
            // With m at 0.8 and gOut at 1, the output is 0.2 of the gated dry plus 0.8 of the wet.
            l = (gate * dryL * (1.0f - m) + m * l) * gOut;
            r = (gate * dryR * (1.0f - m) + m * r) * gOut;

            if (performanceIdle)
                performance.recordIdleSample(l, r);
            else
                performance.processSample(l, r, j);
            // Lo-fi follows the mix, so it colours dry and wet alike, and safetyClip stays the
            // last step before writing.
            lofi.process(l, r, random);

            l = safetyClip(l);
            r = safetyClip(r);

            left[j] = l;
            if (mono)
                left[j] = (l + r) * 0.5f;
            else
                right[j] = r;
        }
    }

    // Advanced once per block, by the count already clamped at the start.
    performance.advanceRunningPosition(numSamples);
}

} // namespace morthwick
