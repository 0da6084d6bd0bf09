#pragma once

// Lo-fi: wow, flutter, band limits, sample hold, bit reduction, hiss and crackle, after the
// dry/wet mix and the performance strip.

#include "AlwaysInline.h"
#include "DspBlocks.h"

namespace morthwick
{

struct Lofi
{
    OnePoleSmoother amountSmoother, noiseSmoother;
    double sampleRate = 48000.0;
    RingBuffer left, right;
    RandomLfo wowLfo, flutterLfo;
    StateVariableFilter highPassLeft, highPassRight, lowPassLeft, lowPassRight;
    OnePoleFilter hiss;
    float crackle = 0.0f, holdCounter = 0.0f, heldLeft = 0.0f, heldRight = 0.0f;
    // Once per block, from lofi.
    float holdPeriod = 1.0f;
    float quantSteps = 32768.0f; // quantisation steps per unit

    void prepare(double newSampleRate);
    void beginBlock(float lofi);
    // The noise draws from the shared generator while lofiNoise is on.
    MORTHWICK_NEVER_INLINE void process(float& l, float& r, XorShift32& random);
};

} // namespace morthwick
