#pragma once

// Reverb: eight delay lines mixed by a Walsh-Hadamard matrix, with a 20 ms predelay, an input
// high-pass and a slow random modulation of each line's length. It runs while its mix is on
// and for one decay time after.

#include "DspBlocks.h"

#include <cstdint>

namespace morthwick
{

struct Reverb
{
    static constexpr int kLines = 8;

    OnePoleSmoother mixSmoother;
    double sampleRate = 48000.0;
    RingBuffer lines[kLines];
    // Each line's write position and mask side by side for the vector reads; the lines are
    // always written together, so these advance in step with lines[i].writePos.
    int32_t writePositions[kLines] = {};
    int32_t masks[kLines] = {};
    float lengths[kLines] = {}; // nominal, in samples at the current rate
    OnePoleBank8 damping;
    RandomLfoBank8 lfos;
    RingBuffer predelay;
    OnePoleFilter highPass;
    int32_t tail = 0; // samples the network still runs after the mix has gone to zero
    // Once per block, from reverbSize.
    float lengthScale = 1.0f;
    float gains[kLines] = {};
    int32_t tailSamples = 0; // tail restart value
    float predelaySamples = 0.0f;

    void prepare(double newSampleRate);
    void beginBlock(float reverbSize);
    void process(float& l, float& r);
    // Empties the lines and the damping states.
    void clear();
};

} // namespace morthwick
