#include "Growl.h"

#include <algorithm>

namespace morthwick
{

void Growl::prepare(double sampleRate)
{
    for (auto* trackingFilter : {&trackingLowPass2, &trackingLowPass1})
    {
        trackingFilter->setup(sampleRate, 280.0f, 0.7f);
        trackingFilter->reset();
    }
    subOctaveFilter.setup(sampleRate, 1100.0f, 0.7f);
    subOctaveFilter.reset();
    subTwoOctavesFilter.setup(sampleRate, 700.0f, 0.7f);
    subTwoOctavesFilter.reset();
    envelope.attack = timeConstantCoeff(sampleRate, 0.002);
    envelope.release = timeConstantCoeff(sampleRate, 0.06);
}

// The tracker runs even while the growl is off, so switching it on joins a square wave
// already locked to the voice.
float Growl::process(float v)
{
    const float amount = unitRange(amountSmoother.next());

    const float level = envelope.next(v);
    const float tracked = trackingLowPass2.processLowPass(trackingLowPass1.processLowPass(v));
    const float threshold = level * 0.05f + 0.00001f;
    if (!above && tracked > threshold)
    {
        above = true;
        flip1 = -flip1;
        if (flip1 > 0.0f)
            flip2 = -flip2;
    }
    else if (above && tracked < -threshold)
    {
        above = false;
    }

    if (amount <= kBypassFloor)
        return v;
    const float subOctave = subOctaveFilter.processLowPass(v * flip1);
    const float subTwoOctaves = subTwoOctavesFilter.processLowPass(v * flip2);
    // The second sub-octave fades in only over the upper part of the control.
    const float lowWeight = std::clamp((amount - 0.45f) / 0.55f, 0.0f, 1.0f);
    return 1.6f * amount * (0.9f * lowWeight * subTwoOctaves + subOctave) +
           (1.0f - 0.35f * amount) * v;
}

} // namespace morthwick
