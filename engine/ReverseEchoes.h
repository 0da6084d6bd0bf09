#pragma once

// Reverse echoes: two read heads, half a cycle apart, sweep backwards through the last window
// of each channel, fed back into the lines by reverseMix.

#include "DspBlocks.h"

namespace morthwick
{

struct ReverseEchoes
{
    // Below this magnitude every value in the lines keeps the feedback finite.
    static constexpr float kSafeLimit = 1.0e30f;

    OnePoleSmoother mixSmoother;
    double sampleRate = 48000.0;
    RingBuffer left, right;
    float phase = 0.0f, feedbackLeft = 0.0f, feedbackRight = 0.0f;
    // The feedback is not yet formed for the current lines and phase (see process).
    bool feedbackStale = false;
    // A value at or above kSafeLimit (or NaN) was written since prepare: the feedback might not
    // be finite, so it is always formed.
    bool linesUnsafe = false;
    // Once per block, from reverseLength.
    float window = 1.0f;
    float windowInverse = 1.0f;

    void prepare(double newSampleRate);
    void beginBlock(float reverseLength);
    void process(float& l, float& r);
    void refreshFeedback();
    void noteWrite(float written);
};

} // namespace morthwick
