#include "VoiceEngine.h"
#include "FastTanh.h"
#include "SignalGuards.h"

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
struct FloatField
{
    const char* id;
    float EngineParams::*field;
};

struct IntField
{
    const char* id;
    int32_t EngineParams::*field;
};

constexpr FloatField floatFields[] = {
    {"inputDb", &EngineParams::inputDb},
    {"pitch", &EngineParams::pitch},
    {"formant", &EngineParams::formant},
    {"whisper", &EngineParams::whisper},
    {"layerPitch", &EngineParams::layerPitch},
    {"layerFormant", &EngineParams::layerFormant},
    {"layerLevel", &EngineParams::layerLevel},
    {"growl", &EngineParams::growl},
    {"rasp", &EngineParams::rasp},
    {"ringMix", &EngineParams::ringMix},
    {"ringFreq", &EngineParams::ringFreq},
    {"distDrive", &EngineParams::distDrive},
    {"cutoff", &EngineParams::cutoff},
    {"resonance", &EngineParams::resonance},
    {"wobble", &EngineParams::wobble},
    {"legion", &EngineParams::legion},
    {"legionSpread", &EngineParams::legionSpread},
    {"reverseMix", &EngineParams::reverseMix},
    {"reverseLength", &EngineParams::reverseLength},
    {"delayMix", &EngineParams::delayMix},
    {"delayTime", &EngineParams::delayTime},
    {"delayFeedback", &EngineParams::delayFeedback},
    {"reverbMix", &EngineParams::reverbMix},
    {"reverbSize", &EngineParams::reverbSize},
    {"mix", &EngineParams::mix},
    {"outputDb", &EngineParams::outputDb},
    {"lofi", &EngineParams::lofi},
    {"lofiNoise", &EngineParams::lofiNoise},
};

constexpr IntField intFields[] = {
    {"distType", &EngineParams::distType},
    {"filterType", &EngineParams::filterType},
    {"delayType", &EngineParams::delayType},
};

float decibelsToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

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
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;
};

// Every parameter smoother with the value it heads for; gains are smoothed as linear factors.
template <typename Apply> void forEachParameterSmoother(VoiceEngine& engine, Apply&& apply)
{
    const EngineParams& p = engine.params;
    apply(engine.inputGainSmoother, decibelsToGain(p.inputDb));
    apply(engine.outputGainSmoother, decibelsToGain(p.outputDb));
    apply(engine.lofiSmoother, p.lofi);
    apply(engine.lofiNoiseSmoother, p.lofiNoise);
    apply(engine.mixSmoother, p.mix);
    apply(engine.growlSmoother, p.growl);
    apply(engine.raspSmoother, p.rasp);
    apply(engine.ringMixSmoother, p.ringMix);
    apply(engine.distDriveSmoother, p.distDrive);
    apply(engine.cutoffSmoother, p.cutoff);
    apply(engine.resonanceSmoother, p.resonance);
    apply(engine.wobbleSmoother, p.wobble);
    apply(engine.legionSmoother, p.legion);
    apply(engine.legionSpreadSmoother, p.legionSpread);
    apply(engine.reverseMixSmoother, p.reverseMix);
    apply(engine.delayMixSmoother, p.delayMix);
    apply(engine.delayTimeSmoother, p.delayTime);
    apply(engine.delayFeedbackSmoother, p.delayFeedback);
    apply(engine.reverbMixSmoother, p.reverbMix);
    apply(engine.layerLevelSmoother, p.layerLevel);
}
} // namespace

void VoiceEngine::setParameter(const char* paramID, float value)
{
    if (paramID == nullptr || !std::isfinite(value))
        return;
    for (const auto& entry : floatFields)
    {
        if (std::strcmp(paramID, entry.id) == 0)
        {
            params.*entry.field = value;
            return;
        }
    }
    for (const auto& entry : intFields)
    {
        if (std::strcmp(paramID, entry.id) == 0)
        {
            // value + 0.5 in double, truncated toward zero: in float, 0.49999997 + 0.5 would
            // round up to 1. A value far outside the int range saturates.
            const double rounded = std::clamp(static_cast<double>(value) + 0.5, -2.0e9, 2.0e9);
            params.*entry.field = static_cast<int32_t>(rounded);
            return;
        }
    }
}

void VoiceEngine::prepare(double newSampleRate, int /*maxBlockSize*/)
{
    sampleRate = newSampleRate;
    vocoder.prepare(sampleRate);
    dryLeft.prepare(vocoder.fftSize + 12);
    dryRight.prepare(vocoder.fftSize + 12);

    dryPower = 0.0f;
    wetPower = 0.0f;
    levelGain = 1.0f;
    levelCoeff = timeConstantCoeff(sampleRate, 0.12);

    forEachParameterSmoother(*this, [this](OnePoleSmoother& smoother, float)
                             { smoother.setTime(sampleRate, 30.0f); });
    delayTimeSmoother.setTime(sampleRate, 250.0f);
    snapSmoothers();

    prepareCharacterStages();
    prepareModulationStages();
    prepareDelay();
    prepareLofi();
    prepareReverb();
    performance.prepare(sampleRate);
    performance.latencyOffset = vocoder.fftSize;
}

void VoiceEngine::snapSmoothers()
{
    forEachParameterSmoother(*this,
                             [](OnePoleSmoother& smoother, float value) { smoother.snap(value); });
}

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
    numSamples = std::max(numSamples, 0);
    const FlushSubnormals flushSubnormals;

    performance.advanceDive(numSamples);
    const float dive = performance.diveOffset;
    vocoder.mainRatio = semitonesToRatio(params.pitch + dive, 36.0f);
    vocoder.layerRatio = semitonesToRatio(params.layerPitch + dive, 36.0f);
    vocoder.mainFormantRatio = semitonesToRatio(params.formant, 12.0f);
    vocoder.layerFormantRatio = semitonesToRatio(params.layerFormant, 12.0f);
    vocoder.whisperAmount = params.whisper;

    forEachParameterSmoother(*this, [](OnePoleSmoother& smoother, float value)
                             { smoother.setTarget(value); });

    updateCharacterBlock();
    updateModulationBlock();
    updateDelayReverbBlock();
    updateLofiBlock();

    const bool performanceIdle = performance.beginIdleBlock(numSamples);
    const bool mono = left == right;
    const float dryDelay = static_cast<float>(vocoder.fftSize + 1);

    // The front of the chain (input gain, dry lines, vocoder, level match) runs over a stretch
    // of samples before the rest does: in its own short loop the level match's divide and
    // square root overlap from sample to sample instead of holding up the long chain.
    constexpr int stretch = 256;
    float voice[stretch];
    float dryLeftOut[stretch];
    float dryRightOut[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int count = std::min(stretch, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            const float gIn = inputGainSmoother.next();
            const float gL =
                finiteWithin(gIn * zeroBeyond(left[start + i], kAbsurdInput), kGainedInputLimit);
            const float gR =
                finiteWithin(gIn * zeroBeyond(right[start + i], kAbsurdInput), kGainedInputLimit);

            dryLeft.write(gL);
            dryRight.write(gR);
            const float dryL = dryLeft.readDelayed(dryDelay);
            const float dryR = dryRight.readDelayed(dryDelay);
            dryLeftOut[i] = dryL;
            dryRightOut[i] = dryR;

            vocoder.layerGain = layerLevelSmoother.next();
            const float v = vocoder.processSample((gL + gR) * 0.5f);
            voice[i] = applyLevelMatch(v, dryL, dryR);
        }

        for (int i = 0; i < count; ++i)
        {
            const int j = start + i;
            const float dryL = dryLeftOut[i];
            const float dryR = dryRightOut[i];
            float v = voice[i];
            v = applyGrowl(v);
            v = applyRasp(v);
            v = applyRingModulator(v);
            v = applyDistortion(v);
            v = applyFilter(v);
            v = applyWobble(v);

            float l = v;
            float r = v;
            applyLegion(v, l, r);
            applyReverse(l, r);

            float gate = 1.0f;
            if (performance.stutterTails)
            {
                gate = performance.stutterGain(j);
                l *= gate;
                r *= gate;
            }

            applyDelay(l, r);
            applyReverb(l, r);

            const float m = mixSmoother.next();
            const float gOut = outputGainSmoother.next();
            l = (gate * dryL * (1.0f - m) + m * l) * gOut;
            r = (gate * dryR * (1.0f - m) + m * r) * gOut;

            if (performanceIdle)
                performance.recordIdleSample(l, r);
            else
                performance.processSample(l, r, j);
            applyLofi(l, r);

            l = safetyClip(l);
            r = safetyClip(r);

            left[j] = l;
            if (mono)
                left[j] = (l + r) * 0.5f;
            else
                right[j] = r;
        }
    }

    performance.advanceRunningPosition(numSamples);
}

} // namespace morthwick
