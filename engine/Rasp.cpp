#include "Rasp.h"

#include "FastTanh.h"

#include <cmath>

namespace morthwick
{

void Rasp::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // The decay is a per-sample factor, not a glide coefficient.
    decay = std::exp(-1.0f / static_cast<float>(sampleRate * 0.004));
    attack = timeConstantCoeff(sampleRate, 0.0007);
    tone.setCutoff(sampleRate, 7500.0f);
    pulseEnvelope = 0.0f;
    pulse = 0.0f;
    noise.setCutoff(sampleRate, 90.0f);
}

// The pulse clock draws on every pulse whether the rasp is on or not, so the later stages'
// random sequence does not depend on it.
float Rasp::process(float v, XorShift32& random)
{
    const float amount = unitRange(amountSmoother.next());

    countdown = countdown - 1;
    if (countdown <= 0)
    {
        const float rateDraw = random.nextUnit();
        countdown = static_cast<int32_t>(
            std::trunc(sampleRate / static_cast<double>(38.0f + 34.0f * rateDraw)));
        pulse = 0.6f + 0.4f * random.nextUnit();
    }
    pulse = pulse * decay;
    pulseEnvelope = pulseEnvelope + (pulse - pulseEnvelope) * attack;

    if (amount <= kBypassFloor)
        return v;
    const float n = noise.processLowPass(random.nextBipolar());
    const float drive = (2.0f * n + 1.0f) * (2.6f * pulseEnvelope + 0.15f) * (1.6f * amount + 1.3f);
    const float shaped = fastTanh(drive * v) * (0.2f * amount + 0.6f);
    const float toned = tone.processLowPass(shaped);
    return v + (toned - v) * amount;
}

} // namespace morthwick
