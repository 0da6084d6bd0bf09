#include "PerformanceEffects.h"

namespace morthwick
{

// Placeholder until the performance strip is built: the unit passes audio unchanged.
void PerformanceEffects::prepare(double rate)
{
    sampleRate = rate;
    gateGain = 1.0f;
    diveOffset = 0.0f;
    runningPpq = 0.0;
}

void PerformanceEffects::advanceDive(int) {}

float PerformanceEffects::stutterGain(int)
{
    currentStep = -1;
    return gateGain;
}

void PerformanceEffects::processSample(float&, float&, int) {}

void PerformanceEffects::captureFreeze() {}

void PerformanceEffects::renderFreeze(float&, float&) {}

} // namespace morthwick
