#pragma once

// Wobble: a short randomly modulated delay (8 to 14 ms) that replaces the voice progressively,
// so its pitch wavers.

#include "DspBlocks.h"

namespace morthwick
{

struct Wobble
{
    OnePoleSmoother depthSmoother;
    double sampleRate = 48000.0;
    RingBuffer line;
    RandomLfo fastLfo, slowLfo;

    void prepare(double newSampleRate);
    float process(float v);
};

} // namespace morthwick
