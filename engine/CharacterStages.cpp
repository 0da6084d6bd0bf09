// Level match, growl, rasp, ring modulator, distortion and the multimode filter.

#include "VoiceEngine.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

void VoiceEngine::prepareCharacterStages() {}

void VoiceEngine::updateCharacterBlock() {}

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

float VoiceEngine::applyGrowl(float v)
{
    growlSmoother.next();
    return v;
}

float VoiceEngine::applyRasp(float v)
{
    raspSmoother.next();
    return v;
}

float VoiceEngine::applyRingModulator(float v)
{
    ringMixSmoother.next();
    return v;
}

float VoiceEngine::applyDistortion(float v)
{
    distDriveSmoother.next();
    return v;
}

float VoiceEngine::distort(float x, float, int) { return x; }

float VoiceEngine::applyFilter(float v)
{
    cutoffSmoother.next();
    resonanceSmoother.next();
    return v;
}

} // namespace morthwick
