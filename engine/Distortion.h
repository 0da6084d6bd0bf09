#pragma once

// Distortion: five curves chosen by distType, driven by distDrive.

#include "AlwaysInline.h"
#include "DspBlocks.h"

#include <cstdint>
#include <limits>

namespace morthwick
{

enum class DistortionType : int32_t
{
    Tube = 0,
    Fuzz = 1,
    Bitcrush = 2,
    Radio = 3,
    Saturate = 4,
};

// The choices of distType; the parameter table has one text for each.
inline constexpr int32_t kDistortionTypeCount = 5;
static_assert(static_cast<int32_t>(DistortionType::Saturate) == kDistortionTypeCount - 1);

// A choice outside the table is "Tube".
inline DistortionType distortionTypeFrom(int32_t choice)
{
    return choice >= 1 && choice < kDistortionTypeCount ? static_cast<DistortionType>(choice)
                                                        : DistortionType::Tube;
}

struct Distortion
{
    OnePoleSmoother driveSmoother;
    DistortionType type = DistortionType::Tube; // set once per block
    StateVariableFilter radioHighPass, radioLowPass;
    OnePoleFilter fuzzSmooth, saturateSmooth;
    float crushCounter = 0.0f, crushHeld = 0.0f;
    float radioCrackle = 0.0f;
    // Terms of the curve that depend only on its drive and type.
    struct Curve
    {
        float drive = std::numeric_limits<float>::quiet_NaN(); // none yet: never equal
        DistortionType type = DistortionType::Tube;
        float boost = 1.0f;
        float biasTanh = 0.0f;
        float normTanh = 1.0f;
    } curve;

    void prepare(double sampleRate);
    void beginBlock(int32_t distType) { type = distortionTypeFrom(distType); }
    // voiceLevel is the growl's envelope, which the "Radio" crackle and hiss follow; that curve
    // draws from the shared generator on every sample.
    float process(float v, float voiceLevel, XorShift32& random)
    {
        const float drive = unitRange(driveSmoother.next());
        if (drive <= kBypassFloor)
            return v;
        return shape(v, drive, type, voiceLevel, random);
    }
    // One sample of a curve at a drive in [0, 1].
    MORTHWICK_NEVER_INLINE float shape(float x, float drive, DistortionType curveType,
                                       float voiceLevel, XorShift32& random);
};

} // namespace morthwick
