/*
 * Conditions each input pair and holds back a dry copy to match the wet path's latency, then pulls
 * the wet voice's loudness toward the dry voice's. takeInput runs per sample before the wet stages
 * and matchLevel after them, taking the delayed dry pair that takeInput handed out.
 */
#include "FrontEnd.h"

#include "SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

void FrontEnd::prepare(double sampleRate, int latency)
{
    dryLeft.prepare(latency + 12);
    dryRight.prepare(latency + 12);
    dryDelay = static_cast<float>(latency + 1);
    dryPower = 0.0f;
    wetPower = 0.0f;
    levelGain = 1.0f;
    levelCoeff = timeConstantCoeff(sampleRate, 0.12);
}

float FrontEnd::takeInput(float left, float right, float& dryL, float& dryR)
{
    const float gain = inputGainSmoother.next();
    const float gL = finiteWithin(gain * zeroBeyond(left, kAbsurdInput), kGainedInputLimit);
    const float gR = finiteWithin(gain * zeroBeyond(right, kAbsurdInput), kGainedInputLimit);
    dryLeft.write(gL);
    dryRight.write(gR);
    dryL = dryLeft.readDelayed(dryDelay);
    dryR = dryRight.readDelayed(dryDelay);
    return (gL + gR) * 0.5f;
}

float FrontEnd::matchLevel(float v, float dryL, float dryR)
{
    const float dryMono = (dryL + dryR) * 0.5f;
    dryPower = dryPower + (dryMono * dryMono - dryPower) * levelCoeff;
    wetPower = wetPower + (v * v - wetPower) * levelCoeff;
    if (dryPower > 1e-9f && wetPower > 1e-12f)
    {
        // RMS ratio of dry to wet: dry power 0.04 over wet power 0.01 gives 2, and the result is
        // kept within 0.3 to 4.
        const float ratio = std::clamp(std::sqrt(dryPower / wetPower), 0.3f, 4.0f);
        levelGain = levelGain + (ratio - levelGain) * levelCoeff * 0.5f;
    }
    return v * levelGain;
}

} // namespace morthwick
