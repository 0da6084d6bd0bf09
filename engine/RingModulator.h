#pragma once

// Ring modulator: the voice multiplied by a sine at ringFreq, blended in by ringMix.

#include "DspBlocks.h"

namespace morthwick
{

struct RingModulator
{
    OnePoleSmoother mixSmoother;
    float phase = 0.0f;
    float increment = 0.0f; // radians a sample, set once per block

    void beginBlock(float ringFreq, double sampleRate);
    float process(float v);
};

} // namespace morthwick
