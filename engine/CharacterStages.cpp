// Level match, growl, rasp, ring modulator, distortion and the multimode filter.

#include "FastSine.h"
#include "FastTanh.h"
#include "MathConstants.h"
#include "VoiceEngine.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{
constexpr float bypassFloor = 0.0001f;

// Every amount these stages read is a fraction; a value pushed in from outside its range
// would otherwise turn a blend into a gain and the drive curves into overflows.
float unitRange(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}
} // namespace

void VoiceEngine::prepareCharacterStages()
{
    for (auto* trackingFilter : {&growlLowPass2, &growlLowPass1})
    {
        trackingFilter->setup(sampleRate, 280.0f, 0.7f);
        trackingFilter->reset();
    }
    growlSubOctave.setup(sampleRate, 1100.0f, 0.7f);
    growlSubOctave.reset();
    growlSubTwoOctaves.setup(sampleRate, 700.0f, 0.7f);
    growlSubTwoOctaves.reset();
    growlEnvelope.attack = timeConstantCoeff(sampleRate, 0.002);
    growlEnvelope.release = timeConstantCoeff(sampleRate, 0.06);

    // The decay is a per-sample factor, not a glide coefficient.
    raspDecay = std::exp(-1.0f / static_cast<float>(sampleRate * 0.004));
    raspAttack = timeConstantCoeff(sampleRate, 0.0007);
    raspTone.setCutoff(sampleRate, 7500.0f);
    raspPulseEnv = 0.0f;
    raspPulse = 0.0f;
    raspNoise.setCutoff(sampleRate, 90.0f);

    // The distortion filters keep their states so a re-prepare does not click.
    radioHighPass.setup(sampleRate, 450.0f, 0.7f);
    radioLowPass.setup(sampleRate, 2800.0f, 0.9f);
    fuzzSmooth.setCutoff(sampleRate, 6500.0f);
    saturateSmooth.setCutoff(sampleRate, 11000.0f);

    // Coefficients follow at the first filtered sample (filterCounter starts past 16).
    filter.reset();
}

void VoiceEngine::updateCharacterBlock()
{
    const float ringHz = params.ringFreq < 1.0f ? 1.0f : std::min(params.ringFreq, 5000.0f);
    characterBlock.ringIncrement = ringHz * kTwoPi / static_cast<float>(sampleRate);
}

// The wet voice follows the loudness of the delayed dry voice it replaces.
float VoiceEngine::applyLevelMatch(float v, float dryL, float dryR)
{
    const float dryMono = (dryL + dryR) * 0.5f;
    dryPower = dryPower + (dryMono * dryMono - dryPower) * levelCoeff;
    wetPower = wetPower + (v * v - wetPower) * levelCoeff;
    if (dryPower > 1e-9f && wetPower > 1e-12f)
    {
        const float ratio = std::clamp(std::sqrt(dryPower / wetPower), 0.3f, 4.0f);
        levelGain = levelGain + (ratio - levelGain) * levelCoeff * 0.5f;
    }
    return v * levelGain;
}

// Sub-octave voices: the input is multiplied by square waves at one half and one quarter of
// the tracked fundamental. The tracker runs even while the growl is off, so switching it on
// joins a square wave already locked to the voice.
float VoiceEngine::applyGrowl(float v)
{
    const float amount = unitRange(growlSmoother.next());

    const float envelope = growlEnvelope.next(v);
    const float tracked = growlLowPass2.processLowPass(growlLowPass1.processLowPass(v));
    const float threshold = envelope * 0.05f + 0.00001f;
    if (!growlAbove && tracked > threshold)
    {
        growlAbove = true;
        growlFlip1 = -growlFlip1;
        if (growlFlip1 > 0.0f)
            growlFlip2 = -growlFlip2;
    }
    else if (growlAbove && tracked < -threshold)
    {
        growlAbove = false;
    }

    if (amount <= bypassFloor)
        return v;
    const float subOctave = growlSubOctave.processLowPass(v * growlFlip1);
    const float subTwoOctaves = growlSubTwoOctaves.processLowPass(v * growlFlip2);
    // The second sub-octave fades in only over the upper part of the control.
    const float lowWeight = std::clamp((amount - 0.45f) / 0.55f, 0.0f, 1.0f);
    return 1.6f * amount * (0.9f * lowWeight * subTwoOctaves + subOctave) +
           (1.0f - 0.35f * amount) * v;
}

// Random rasping pulses (38 to 72 a second) drive a noisy saturator. The pulse clock draws
// from the shared generator on every pulse, active or not, so the later stages' random
// sequence does not depend on whether the rasp is switched on.
float VoiceEngine::applyRasp(float v)
{
    const float amount = unitRange(raspSmoother.next());

    raspCountdown = raspCountdown - 1;
    if (raspCountdown <= 0)
    {
        const float rateDraw = random.nextUnit();
        raspCountdown = static_cast<int32_t>(
            std::trunc(sampleRate / static_cast<double>(38.0f + 34.0f * rateDraw)));
        raspPulse = 0.6f + 0.4f * random.nextUnit();
    }
    raspPulse = raspPulse * raspDecay;
    raspPulseEnv = raspPulseEnv + (raspPulse - raspPulseEnv) * raspAttack;

    if (amount <= bypassFloor)
        return v;
    const float noise = raspNoise.processLowPass(random.nextBipolar());
    const float drive =
        (2.0f * noise + 1.0f) * (2.6f * raspPulseEnv + 0.15f) * (1.6f * amount + 1.3f);
    const float shaped = fastTanh(drive * v) * (0.2f * amount + 0.6f);
    const float toned = raspTone.processLowPass(shaped);
    return v + (toned - v) * amount;
}

float VoiceEngine::applyRingModulator(float v)
{
    const float mixAmount = unitRange(ringMixSmoother.next());
    ringPhase = ringPhase + characterBlock.ringIncrement;
    if (ringPhase > kTwoPi)
        ringPhase = ringPhase - kTwoPi;
    if (mixAmount <= bypassFloor)
        return v;
    return fastSin(ringPhase) * v * mixAmount * 1.3f + (1.0f - mixAmount) * v;
}

float VoiceEngine::applyDistortion(float v)
{
    const float drive = unitRange(distDriveSmoother.next());
    if (drive <= bypassFloor)
        return v;
    return distort(v, drive, params.distType);
}

// drive is expected in [0, 1]; any type other than 1 to 4 is "Tube". The curve's terms that
// depend on the drive alone are kept while the drive stays the same (a settled smoother).
float VoiceEngine::distort(float x, float drive, int type)
{
    auto& curve = distortionCurve;
    if (drive != curve.drive || type != curve.type)
    {
        curve.drive = drive;
        curve.type = type;
        curve.boost = std::pow(40.0f, drive);
        if (type == 4)
        {
            curve.biasTanh = fastTanh(0.08f * drive);
            curve.normTanh = fastTanh(7.0f * drive + 1.0f);
        }
        else if (type < 1 || type > 4)
        {
            curve.biasTanh = fastTanh(0.25f * drive);
            curve.normTanh = fastTanh(0.25f * curve.boost + 1.0f);
        }
    }
    const float boost = curve.boost;
    switch (type)
    {
    case 1: // Fuzz: hard clip blended with its rectified self as the drive rises.
    {
        const float clipped = std::clamp(2.0f * boost * x, -1.0f, 1.0f);
        const float y = 0.35f * drive * std::fabs(clipped) + (1.0f - 0.35f * drive) * clipped;
        return fuzzSmooth.processLowPass(y) * 0.6f;
    }
    case 2: // Bitcrush: sample-and-hold for 1 to 41 samples, 4096 down to 8 steps per unit.
    {
        crushCounter = crushCounter + 1.0f;
        const float holdPeriod = 40.0f * drive * drive + 1.0f;
        if (crushCounter >= holdPeriod)
        {
            crushCounter = crushCounter - holdPeriod;
            const float steps = std::exp2(12.0f - 9.0f * drive);
            crushHeld = std::round(steps * x) / steps;
        }
        return crushHeld;
    }
    case 3: // Radio: narrow band, saturated, with crackle and hiss that follow the voice.
    {
        const float high = radioHighPass.processHighPass(x);
        const float band = radioLowPass.processLowPass(high);
        const float saturated = fastTanh(1.5f * boost * band);
        const float envelope = std::clamp(25.0f * growlEnvelope.value, 0.0f, 1.0f);
        // The test draw is taken on every sample, pass or not.
        const float crackleDraw = random.nextUnit();
        if (drive * 0.0006f * envelope > crackleDraw)
            radioCrackle = 0.4f * random.nextBipolar();
        radioCrackle = radioCrackle * 0.97f;
        const float hissDraw = random.nextBipolar();
        return (0.004f * envelope * hissDraw + radioCrackle) * drive + 0.6f * saturated;
    }
    case 4: // Saturate: biased soft clip, the bias's value at zero taken out.
    {
        const float bias = 0.08f * drive;
        const float gain = 7.0f * drive + 1.0f;
        const float y = (fastTanh(gain * x + bias) - curve.biasTanh) / curve.normTanh *
                        (0.4f * drive + 0.9f) * 0.75f;
        return saturateSmooth.processLowPass(y);
    }
    default: // Tube: biased tanh, the bias's value at zero taken out so silence stays silent.
    {
        const float bias = 0.25f * drive;
        return (fastTanh(boost * x + bias) - curve.biasTanh) / curve.normTanh * 0.8f;
    }
    }
}

// Coefficients follow the smoothed cut-off and resonance every 16 samples: the tangent is
// too costly per sample.
float VoiceEngine::applyFilter(float v)
{
    const float cutoffHz = cutoffSmoother.next();
    const float resonance = unitRange(resonanceSmoother.next());
    const int32_t type = params.filterType;
    if (type <= 0)
        return v;

    filterCounter = filterCounter + 1;
    if (filterCounter >= 16)
    {
        filterCounter = 0;
        filter.setup(sampleRate, cutoffHz, 11.0f * resonance + 0.6f);
    }
    const auto out = filter.tick(v);
    if (type == 1)
        return out.low;
    if (type == 2)
        return (resonance + 1.0f) * out.band;
    return out.high;
}

} // namespace morthwick
