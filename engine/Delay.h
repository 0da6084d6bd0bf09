#pragma once

// Delay: four types of echo on two lines, always running whatever the mix.

#include "AlwaysInline.h"
#include "DspBlocks.h"

#include <cstdint>

namespace morthwick
{

enum class DelayType : int32_t
{
    Digital = 0,
    PingPong = 1,
    Analog = 2,
    Tape = 3,
};

// The choices of delayType; the parameter table has one text for each.
inline constexpr int32_t kDelayTypeCount = 4;
static_assert(static_cast<int32_t>(DelayType::Tape) == kDelayTypeCount - 1);

// A choice outside the table takes the nearest type.
inline DelayType delayTypeFrom(int32_t choice)
{
    return choice <= 0
               ? DelayType::Digital
               : (choice >= kDelayTypeCount - 1 ? DelayType::Tape : static_cast<DelayType>(choice));
}

struct Delay
{
    OnePoleSmoother mixSmoother, timeSmoother, feedbackSmoother;
    double sampleRate = 48000.0;
    RingBuffer left, right;
    OnePoleFilter dampLeft, dampRight, highPassLeft, highPassRight;
    RandomLfo wowLfo, flutterLfo, driftLfo;
    // The type the damping poles were set for; -1: none yet.
    int32_t lastType = -1;
    // Once per block.
    float fs = 48000.0f;
    DelayType type = DelayType::PingPong;
    float rightExtraDelay = 0.0f; // "Digital" right line, samples

    void prepare(double newSampleRate);
    void beginBlock(int32_t delayType);
    // "Analog" draws its noise from the shared generator, one draw a sample.
    MORTHWICK_NEVER_INLINE void process(float& l, float& r, XorShift32& random);
    // Empties the lines and filter states.
    void clear();
};

} // namespace morthwick
