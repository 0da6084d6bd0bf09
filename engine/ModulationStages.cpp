// Wobble, the six-voice legion doubler and the reverse echoes.

#include "FastSine.h"
#include "MathConstants.h"
#include "VoiceEngine.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{
constexpr float bypassFloor = 1e-4f;
constexpr int legionVoices = 6;

// Pan of each legion voice: the pairs alternate sides and widen; the last two are hard left
// and hard right. Left gain 0.5 - pan, right gain 0.5 + pan.
constexpr float legionPan[legionVoices] = {-0.2f, 0.2f, -0.35f, 0.35f, -0.5f, 0.5f};

// The depth and spread settings scale modulated delays: outside [0, 1] they would read past
// the end of their lines.
float unitRange(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}
} // namespace

void VoiceEngine::prepareModulationStages()
{
    const double sr = sampleRate;
    wobbleLine.prepare(4 + static_cast<int>(std::trunc(0.05 * sr)));
    wobbleFastLfo.prepare(4660u, 6.0f, sr);
    wobbleSlowLfo.prepare(17185u, 0.9f, sr);

    legionLine.prepare(4 + static_cast<int>(std::trunc(0.12 * sr)));
    for (int k = 0; k < legionVoices; ++k)
    {
        const float rate = 0.25f + 0.11f * static_cast<float>(k);
        legionLfos[k].prepare(static_cast<uint32_t>(977 * k + 81), std::max(rate, 0.01f), sr);
    }

    // The feedback survives a prepare; one left for later is formed from the old lines first.
    refreshReverseFeedback();
    // 3.52 s covers the longest reverse read (twice 1.5 s, 3 % further on the right).
    const int reverseLength = 20 + static_cast<int>(std::trunc(sr * 1.6 * 2.2));
    reverseLeft.prepare(reverseLength);
    reverseRight.prepare(reverseLength);
    reverseLinesUnsafe = false;
    reversePhase = 0.0f;
}

void VoiceEngine::updateModulationBlock()
{
    // A feedback left for later belongs to the window of the block that just ended.
    refreshReverseFeedback();
    const float window =
        static_cast<float>(sampleRate) * std::clamp(params.reverseLength, 0.1f, 1.5f);
    modulationBlock.reverseWindow = window;
    modulationBlock.reverseWindowInverse = 1.0f / window;
}

// A short randomly modulated delay (8 to 14 ms) that replaces the voice progressively, so
// its pitch wavers.
float VoiceEngine::applyWobble(float v)
{
    const float depth = unitRange(wobbleSmoother.next());
    wobbleLine.write(v);
    // Both sources run on every sample so the modulation does not restart when switched on.
    const float fast = wobbleFastLfo.next();
    const float slow = wobbleSlowLfo.next();
    if (depth <= bypassFloor)
        return v;

    const float fs = static_cast<float>(sampleRate);
    const float modulation = slow * 0.3f + 0.55f + fast * 0.15f;
    const float delay = std::max(modulation * (fs * depth * 0.006f) + fs * 0.008f, 2.0f);
    const float delayed = wobbleLine.readDelayed(delay);
    return v + (delayed - v) * std::clamp(2.0f * depth, 0.0f, 1.0f);
}

// Six delayed, modulated and panned copies around the dry voice. Here the chain becomes
// stereo; while the stage is off both sides carry the mono voice and the voices' sources
// pause.
void VoiceEngine::applyLegion(float v, float& l, float& r)
{
    const float amount = unitRange(legionSmoother.next());
    const float spread = unitRange(legionSpreadSmoother.next());
    legionLine.write(v);
    if (amount <= bypassFloor)
    {
        l = v;
        r = v;
        return;
    }

    const float fs = static_cast<float>(sampleRate);
    const float depthSeconds = spread * 0.009f + 0.0015f;
    float sumL = 0.0f;
    float sumR = 0.0f;
#pragma GCC unroll 6
    for (int k = 0; k < legionVoices; ++k)
    {
        const float modulation = legionLfos[k].next();
        const float baseSeconds = static_cast<float>(k) * 0.0085f + 0.011f;
        const float delay = std::max(depthSeconds * modulation * fs + baseSeconds * fs, 2.0f);
        const float voice = legionLine.readDelayed(delay);
        sumL += (0.5f - legionPan[k]) * voice;
        sumR += (0.5f + legionPan[k]) * voice;
    }
    const float dryGain = 1.0f - amount * 0.3f;
    l = amount * 0.55f * sumL + dryGain * v;
    r = amount * 0.55f * sumR + dryGain * v;
}

// Two read heads, half a cycle apart, sweep backwards through the last window of each
// channel; a sine window hides each head's jump. The lines, phase and feedback run on every
// sample so raising the mix brings in echoes of what was recorded meanwhile.
//
// While the mix is exactly 0 the feedback is multiplied by 0 before it is written, so its value
// cannot matter as long as it is finite (guaranteed while every value in the lines is below
// reverseSafeLimit). Its reads and sines are then left out and done once, from the unchanged
// lines and phase, when the value is next needed: by a sample with the mix above 0, before the
// window changes at the next block, or before prepare.
void VoiceEngine::applyReverse(float& l, float& r)
{
    const float mixAmount = unitRange(reverseMixSmoother.next());
    const bool muted = mixAmount == 0.0f && !reverseLinesUnsafe;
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
        refreshReverseFeedback();
        writtenLeft = mixAmount * 0.35f * reverseFeedbackLeft + l;
        writtenRight = mixAmount * 0.35f * reverseFeedbackRight + r;
    }
    reverseLeft.write(writtenLeft);
    reverseRight.write(writtenRight);
    noteReverseWrite(writtenLeft);
    noteReverseWrite(writtenRight);

    reversePhase += modulationBlock.reverseWindowInverse;
    if (reversePhase >= 1.0f)
        reversePhase -= 1.0f;

    if (muted)
    {
        reverseFeedbackStale = true;
        return;
    }
    reverseFeedbackStale = true;
    refreshReverseFeedback();

    if (mixAmount <= bypassFloor)
        return;
    l += reverseFeedbackLeft * mixAmount * 1.2f;
    r += reverseFeedbackRight * mixAmount * 1.2f;
}

void VoiceEngine::noteReverseWrite(float written)
{
    if (!(std::fabs(written) < reverseSafeLimit))
        reverseLinesUnsafe = true;
}

void VoiceEngine::refreshReverseFeedback()
{
    if (!reverseFeedbackStale)
        return;
    reverseFeedbackStale = false;
    const float window = modulationBlock.reverseWindow;
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int head = 0; head < 2; ++head)
    {
        float position = static_cast<float>(head) * 0.5f + reversePhase;
        if (position >= 1.0f)
            position -= 1.0f;
        const float gain = fastSin(position * kPi);
        const float headDelayLeft = 2.0f * position * window + 2.0f;
        // The right head reads a little further back so the echoes spread across the sides.
        const float headDelayRight = headDelayLeft * 1.03f + 3.0f;
        sumL += reverseLeft.readDelayed(headDelayLeft) * gain;
        sumR += reverseRight.readDelayed(headDelayRight) * gain;
    }
    reverseFeedbackLeft = sumL * 0.7071f;
    reverseFeedbackRight = sumR * 0.7071f;
}

} // namespace morthwick
