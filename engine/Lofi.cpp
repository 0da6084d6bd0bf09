#include "Lofi.h"

#include "FastTanh.h"
#include "SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{
constexpr float kActiveThreshold = 1.0e-4f;
constexpr float kCrackleFloor = 1.0e-12f;

void copyCoefficients(const StateVariableFilter& from, StateVariableFilter& to)
{
    to.g = from.g;
    to.k = from.k;
    to.a1 = from.a1;
    to.a2 = from.a2;
    to.a3 = from.a3;
}
} // namespace

void Lofi::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const int lineLength = 4 + static_cast<int>(0.02 * sampleRate);
    left.prepare(lineLength);
    right.prepare(lineLength);
    wowLfo.prepare(12609, 0.55f, sampleRate);
    flutterLfo.prepare(10008, 7.0f, sampleRate);
    highPassLeft.reset();
    highPassRight.reset();
    lowPassLeft.reset();
    lowPassRight.reset();
    hiss.setCutoff(sampleRate, 5000.0f);
    crackle = 0.0f;
    holdCounter = 0.0f;
    heldLeft = 0.0f;
    heldRight = 0.0f;
}

void Lofi::beginBlock(float lofi)
{
    const float p = std::clamp(lofi, 0.0f, 1.0f);
    const float sr = static_cast<float>(sampleRate);

    highPassLeft.setup(sampleRate, 20.0f * std::pow(17.0f, p), 0.7f);
    copyCoefficients(highPassLeft, highPassRight);
    // The band edge grows a slight resonance as it closes.
    lowPassLeft.setup(sampleRate, 19000.0f * std::pow(0.136842102f, p), 0.5f * p + 0.75f);
    copyCoefficients(lowPassLeft, lowPassRight);

    const float crush = std::pow(std::clamp((p - 0.3f) / 0.7f, 0.0f, 1.0f), 1.6f);
    quantSteps = std::exp2(15.0f - 9.5f * std::pow(p, 1.3f));
    // Full crush holds each value for sr / 6500 samples, like a 6500 Hz converter.
    holdPeriod = 1.0f + crush * (sr / 6500.0f - 1.0f);
}

void Lofi::process(float& l, float& r, XorShift32& random)
{
    const float amount = amountSmoother.next();
    const float noiseAmount = noiseSmoother.next();
    const float sr = static_cast<float>(sampleRate);

    if (amount > kActiveThreshold)
    {
        // A non-finite sample would stay in the band-limit filters until the next prepare.
        l = zeroBeyond(l, kDebrisLimit);
        r = zeroBeyond(r, kDebrisLimit);
        left.write(l);
        right.write(r);
        const float flutter = flutterLfo.next();
        const float wow = wowLfo.next();
        const float delay = ((0.00025f * flutter + 0.0018f * wow) * amount + 0.004f) * sr;
        // The two lines have one size and are written together: one read position serves both.
        const RingBuffer::ReadPoint at = left.readPoint(delay);
        float a = left.readAt(at);
        float b = right.readAt(at);

        holdCounter += 1.0f;
        const bool update = holdCounter >= holdPeriod;
        if (update)
            holdCounter -= holdPeriod;

        // The filters run on every sample; only the held values wait for the hold clock, so
        // the band-limited signal is what gets sampled.
        a = lowPassLeft.processLowPass(highPassLeft.processHighPass(a));
        b = lowPassRight.processLowPass(highPassRight.processHighPass(b));
        if (update)
        {
            const float drive = 2.5f * amount + 1.0f;
            const float level = 0.6f * amount + 1.0f;
            const float steps = quantSteps;
            heldLeft = std::round(fastTanh(a * drive) / drive * level * steps) / steps;
            heldRight = std::round(fastTanh(b * drive) / drive * level * steps) / steps;
        }

        const float blend = std::clamp(4.0f * amount, 0.0f, 1.0f);
        l = l + (heldLeft - l) * blend;
        r = r + (heldRight - r) * blend;
    }

    if (noiseAmount > kActiveThreshold)
    {
        const float n = random.nextBipolar();
        const float u = random.nextUnit();
        const float hs = hiss.processLowPass(n);
        if (noiseAmount * 0.00025f > u)
        {
            const float sign = random.nextUnit() < 0.5f ? -1.0f : 1.0f;
            crackle = (0.3f + 0.5f * random.nextUnit()) * sign;
        }
        // Left alone the decay would stop at the smallest subnormal and stay there, making
        // every later sample pay for subnormal arithmetic; far below hearing it ends instead.
        crackle = std::fabs(crackle) > kCrackleFloor ? crackle * 0.8f : 0.0f;
        const float c = 0.25f * noiseAmount * crackle + 0.012f * noiseAmount * hs;
        l = l + c;
        r = r + 0.9f * c + 0.002f * noiseAmount * hs;
    }
}

} // namespace morthwick
