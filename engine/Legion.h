#pragma once

// Legion: six delayed, modulated and panned copies around the dry voice. Here the chain
// becomes stereo.

#include "DspBlocks.h"

namespace morthwick
{

struct Legion
{
    static constexpr int kVoices = 6;

    OnePoleSmoother amountSmoother, spreadSmoother;
    double sampleRate = 48000.0;
    RingBuffer line;
    RandomLfo lfos[kVoices];

    void prepare(double newSampleRate);
    // While the stage is off both sides carry the mono voice and the voices' sources pause.
    void process(float v, float& l, float& r);
};

} // namespace morthwick
