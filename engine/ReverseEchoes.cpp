#include "ReverseEchoes.h"

#include "FastSine.h"
#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

void ReverseEchoes::prepare(double newSampleRate)
{
    // The feedback survives a prepare; one left for later is formed from the old lines first.
    refreshFeedback();
    sampleRate = newSampleRate;
    // 3.52 s covers the longest reverse read (twice 1.5 s, 3 % further on the right).
    const int length = 20 + static_cast<int>(std::trunc(sampleRate * 1.6 * 2.2));
    left.prepare(length);
    right.prepare(length);
    linesUnsafe = false;
    phase = 0.0f;
}

void ReverseEchoes::beginBlock(float reverseLength)
{
    // A feedback left for later belongs to the window of the block that just ended.
    refreshFeedback();
    window = static_cast<float>(sampleRate) * std::clamp(reverseLength, 0.1f, 1.5f);
    windowInverse = 1.0f / window;
}

// A sine window hides each head's jump. The lines, phase and feedback run on every sample so
// raising the mix brings in echoes of what was recorded meanwhile.
//
// While the mix is exactly 0 the feedback is multiplied by 0 before it is written, so its value
// cannot matter as long as it is finite (guaranteed while every value in the lines is below
// kSafeLimit). Its reads and sines are then left out and done once, from the unchanged lines
// and phase, when the value is next needed: by a sample with the mix above 0, before the
// window changes at the next block, or before prepare.
void ReverseEchoes::process(float& l, float& r)
{
    const float mixAmount = unitRange(mixSmoother.next());
    const bool muted = mixAmount == 0.0f && !linesUnsafe;
    float writtenLeft;
    float writtenRight;
    if (muted)
    {
        // 0 * feedback + x, the sign of a zero aside.
        writtenLeft = l + 0.0f;
        writtenRight = r + 0.0f;
    }
    else
    {
        refreshFeedback();
        writtenLeft = mixAmount * 0.35f * feedbackLeft + l;
        writtenRight = mixAmount * 0.35f * feedbackRight + r;
    }
    left.write(writtenLeft);
    right.write(writtenRight);
    noteWrite(writtenLeft);
    noteWrite(writtenRight);

    phase += windowInverse;
    if (phase >= 1.0f)
        phase -= 1.0f;

    if (muted)
    {
        feedbackStale = true;
        return;
    }
    feedbackStale = true;
    refreshFeedback();

    if (mixAmount <= kBypassFloor)
        return;
    l += feedbackLeft * mixAmount * 1.2f;
    r += feedbackRight * mixAmount * 1.2f;
}

void ReverseEchoes::noteWrite(float written)
{
    if (!(std::fabs(written) < kSafeLimit))
        linesUnsafe = true;
}

void ReverseEchoes::refreshFeedback()
{
    if (!feedbackStale)
        return;
    feedbackStale = false;
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int head = 0; head < 2; ++head)
    {
        float position = static_cast<float>(head) * 0.5f + phase;
        if (position >= 1.0f)
            position -= 1.0f;
        const float gain = fastSin(position * kPi);
        const float headDelayLeft = 2.0f * position * window + 2.0f;
        // The right head reads a little further back so the echoes spread across the sides.
        const float headDelayRight = headDelayLeft * 1.03f + 3.0f;
        sumL += left.readDelayed(headDelayLeft) * gain;
        sumR += right.readDelayed(headDelayRight) * gain;
    }
    feedbackLeft = sumL * 0.7071f;
    feedbackRight = sumR * 0.7071f;
}

} // namespace morthwick
