/*
 * Runs the voice through a short delay line whose length two random LFOs move, and blends towards
 * the delayed signal by depth, reaching fully delayed at depth 0.5. prepare must run first: it
 * sizes the line to 50 ms plus four samples and seeds both LFOs.
 */
#include "Wobble.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

void Wobble::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    line.prepare(4 + static_cast<int>(std::trunc(0.05 * sampleRate)));
    fastLfo.prepare(4660u, 6.0f, sampleRate);
    slowLfo.prepare(17185u, 0.9f, sampleRate);
}

float Wobble::process(float v)
{
    const float depth = unitRange(depthSmoother.next());
    line.write(v);
    // Both sources run on every sample so the modulation does not restart when switched on.
    const float fast = fastLfo.next();
    const float slow = slowLfo.next();
    if (depth <= kBypassFloor)
        return v;

    const float fs = static_cast<float>(sampleRate);
    const float modulation = slow * 0.3f + 0.55f + fast * 0.15f;
    const float delay = std::max(modulation * (fs * depth * 0.006f) + fs * 0.008f, 2.0f);
    const float delayed = line.readDelayed(delay);
    return v + (delayed - v) * std::clamp(2.0f * depth, 0.0f, 1.0f);
}

} // namespace morthwick
