#pragma once

// The front of the chain: input gain and the guards against damaged input, the dry lines that
// hold the untouched voice back by the vocoder's latency for the dry/wet mix, and the level
// match that keeps the wet voice as loud as the dry voice it replaces.

#include "DspBlocks.h"

namespace morthwick
{

struct FrontEnd
{
    OnePoleSmoother inputGainSmoother;
    RingBuffer dryLeft, dryRight;
    float dryDelay = 1.0f; // the vocoder's latency plus one, in samples
    float dryPower = 0.0f, wetPower = 0.0f;
    float levelGain = 1.0f, levelCoeff = 0.0005f;

    void prepare(double sampleRate, int latency);
    // Gains one input pair, records it in the dry lines and returns it as the mono voice for
    // the vocoder; dryL and dryR receive the pair recorded the latency earlier.
    float takeInput(float left, float right, float& dryL, float& dryR);
    // The wet voice v scaled towards the loudness of the dry pair.
    float matchLevel(float v, float dryL, float dryR);
};

} // namespace morthwick
