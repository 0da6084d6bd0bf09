#pragma once

// Rasp: random rasping pulses (38 to 72 a second) drive a noisy saturator.

#include "DspBlocks.h"

#include <cstdint>

namespace morthwick
{

struct Rasp
{
    OnePoleSmoother amountSmoother;
    double sampleRate = 48000.0;
    int32_t countdown = 0; // samples to the next pulse
    float pulseEnvelope = 0.0f, pulse = 0.0f;
    float attack = 0.05f, decay = 0.99f;
    OnePoleFilter noise, tone;

    void prepare(double newSampleRate);
    // Draws from the shared generator on every pulse, active or not, and on every sample
    // while active.
    float process(float v, XorShift32& random);
};

} // namespace morthwick
