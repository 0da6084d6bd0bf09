#include "Distortion.h"

#include "FastTanh.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

// The filters keep their states so a re-prepare does not click.
void Distortion::prepare(double sampleRate)
{
    radioHighPass.setup(sampleRate, 450.0f, 0.7f);
    radioLowPass.setup(sampleRate, 2800.0f, 0.9f);
    fuzzSmooth.setCutoff(sampleRate, 6500.0f);
    saturateSmooth.setCutoff(sampleRate, 11000.0f);
}

// The curve's terms that depend on the drive alone are kept while the drive stays the same
// (a settled smoother).
float Distortion::shape(float x, float drive, DistortionType curveType, float voiceLevel,
                        XorShift32& random)
{
    if (drive != curve.drive || curveType != curve.type)
    {
        curve.drive = drive;
        curve.type = curveType;
        curve.boost = std::pow(40.0f, drive);
        if (curveType == DistortionType::Saturate)
        {
            curve.biasTanh = fastTanh(0.08f * drive);
            curve.normTanh = fastTanh(7.0f * drive + 1.0f);
        }
        else if (curveType == DistortionType::Tube)
        {
            curve.biasTanh = fastTanh(0.25f * drive);
            curve.normTanh = fastTanh(0.25f * curve.boost + 1.0f);
        }
    }
    const float boost = curve.boost;
    switch (curveType)
    {
    case DistortionType::Fuzz: // hard clip blended with its rectified self as the drive rises
    {
        const float clipped = std::clamp(2.0f * boost * x, -1.0f, 1.0f);
        const float y = 0.35f * drive * std::fabs(clipped) + (1.0f - 0.35f * drive) * clipped;
        return fuzzSmooth.processLowPass(y) * 0.6f;
    }
    case DistortionType::Bitcrush: // sample-and-hold for 1 to 41 samples, 4096 to 8 steps a unit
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
    case DistortionType::Radio: // narrow band, saturated, with crackle and hiss that follow the
                                // voice
    {
        const float high = radioHighPass.processHighPass(x);
        const float band = radioLowPass.processLowPass(high);
        const float saturated = fastTanh(1.5f * boost * band);
        const float envelope = std::clamp(25.0f * voiceLevel, 0.0f, 1.0f);
        // The test draw is taken on every sample, pass or not.
        const float crackleDraw = random.nextUnit();
        if (drive * 0.0006f * envelope > crackleDraw)
            radioCrackle = 0.4f * random.nextBipolar();
        radioCrackle = radioCrackle * 0.97f;
        const float hissDraw = random.nextBipolar();
        return (0.004f * envelope * hissDraw + radioCrackle) * drive + 0.6f * saturated;
    }
    case DistortionType::Saturate: // biased soft clip, the bias's value at zero taken out
    {
        const float bias = 0.08f * drive;
        const float gain = 7.0f * drive + 1.0f;
        const float y = (fastTanh(gain * x + bias) - curve.biasTanh) / curve.normTanh *
                        (0.4f * drive + 0.9f) * 0.75f;
        return saturateSmooth.processLowPass(y);
    }
    case DistortionType::Tube: // biased tanh, the bias's value at zero taken out so silence stays
                               // silent
    default:
    {
        const float bias = 0.25f * drive;
        return (fastTanh(boost * x + bias) - curve.biasTanh) / curve.normTanh * 0.8f;
    }
    }
}

} // namespace morthwick
