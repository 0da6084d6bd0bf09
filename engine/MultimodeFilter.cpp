#include "MultimodeFilter.h"

namespace morthwick
{

// Coefficients follow at the first filtered sample (counter starts past 16).
void MultimodeFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    filter.reset();
}

// Coefficients follow the smoothed cut-off and resonance every 16 samples: the tangent is
// too costly per sample.
float MultimodeFilter::process(float v)
{
    const float cutoffHz = cutoffSmoother.next();
    const float resonance = unitRange(resonanceSmoother.next());
    if (type == FilterType::Off)
        return v;

    counter = counter + 1;
    if (counter >= 16)
    {
        counter = 0;
        filter.setup(sampleRate, cutoffHz, 11.0f * resonance + 0.6f);
    }
    const auto out = filter.tick(v);
    if (type == FilterType::LowPass)
        return out.low;
    if (type == FilterType::BandPass)
        return (resonance + 1.0f) * out.band;
    return out.high;
}

} // namespace morthwick
