#pragma once

// Growl: square waves at one half and one quarter of the voice's tracked fundamental,
// multiplied into the voice as sub-octaves. Its envelope follower also tells the "Radio"
// distortion how loud the voice is.

#include "DspBlocks.h"

#include <cstdint>

namespace morthwick
{

struct Growl
{
    OnePoleSmoother amountSmoother;
    StateVariableFilter trackingLowPass2, trackingLowPass1;
    StateVariableFilter subOctaveFilter, subTwoOctavesFilter;
    EnvelopeFollower envelope{0.0f, 0.01f, 0.001f};
    float flip1 = 1.0f, flip2 = 1.0f; // the two square waves
    bool above = false;               // the tracked voice is past its upper threshold

    void prepare(double sampleRate);
    float process(float v);
    // The voice's level as the envelope follower last saw it.
    float level() const { return envelope.value; }
};

} // namespace morthwick
