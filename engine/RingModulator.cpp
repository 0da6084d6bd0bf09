/*
 * Advances a sine phase on every sample by a per-block increment and, while the smoothed mix is
 * above the bypass floor, crossfades the voice toward its product with that sine.
 */
#include "RingModulator.h"

#include "FastSine.h"
#include "MathConstants.h"

#include <algorithm>

namespace morthwick
{

void RingModulator::beginBlock(float ringFreq, double sampleRate)
{
    // The frequency is held between 1 and 5000 Hz; for example, 440 Hz at 48 kHz gives an
    // increment of about 0.0576 radians a sample.
    const float hz = ringFreq < 1.0f ? 1.0f : std::min(ringFreq, 5000.0f);
    increment = hz * kTwoPi / static_cast<float>(sampleRate);
}

// The phase runs whether the stage is on or not.
float RingModulator::process(float v)
{
    const float mixAmount = unitRange(mixSmoother.next());
    phase = phase + increment;
    if (phase > kTwoPi)
        phase = phase - kTwoPi;
    if (mixAmount <= kBypassFloor)
        return v;
    return fastSin(phase) * v * mixAmount * 1.3f + (1.0f - mixAmount) * v;
}

} // namespace morthwick
