/*
 * Turns the mono voice into stereo by reading six LFO-swept taps from one shared 120 ms delay line
 * and panning each one. The line is written on every sample, even in bypass, so the taps hold
 * recent voice when the stage comes on. The dry voice stays in the mix, lowered to 0.7 at full
 * amount.
 */
#include "Legion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morthwick
{

namespace
{
// Pan of each voice: the pairs alternate sides and widen; the last two are hard left and hard
// right. Left gain 0.5 - pan, right gain 0.5 + pan.
constexpr float pans[Legion::kVoices] = {-0.2f, 0.2f, -0.35f, 0.35f, -0.5f, 0.5f};
} // namespace

void Legion::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    line.prepare(4 + static_cast<int>(std::trunc(0.12 * sampleRate)));
    for (int k = 0; k < kVoices; ++k)
    {
        const float rate = 0.25f + 0.11f * static_cast<float>(k);
        lfos[k].prepare(static_cast<uint32_t>(977 * k + 81), std::max(rate, 0.01f), sampleRate);
    }
}

void Legion::process(float v, float& l, float& r)
{
    const float amount = unitRange(amountSmoother.next());
    const float spread = unitRange(spreadSmoother.next());
    line.write(v);
    if (amount <= kBypassFloor)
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
    for (int k = 0; k < kVoices; ++k)
    {
        const float modulation = lfos[k].next();
        const float baseSeconds = static_cast<float>(k) * 0.0085f + 0.011f;
        // Voice k centres near 11 ms plus 8.5 ms times k (voice 5 at 53.5 ms), swept by
        // depthSeconds times its LFO; the 2-sample floor keeps the read behind the newest write.
        const float delay = std::max(depthSeconds * modulation * fs + baseSeconds * fs, 2.0f);
        const float voice = line.readDelayed(delay);
        sumL += (0.5f - pans[k]) * voice;
        sumR += (0.5f + pans[k]) * voice;
    }
    const float dryGain = 1.0f - amount * 0.3f;
    l = amount * 0.55f * sumL + dryGain * v;
    r = amount * 0.55f * sumR + dryGain * v;
}

} // namespace morthwick
