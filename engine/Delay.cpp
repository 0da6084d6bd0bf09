#include "Delay.h"

#include "FastTanh.h"
#include "MathConstants.h"
#include "SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{
constexpr float kDampingHz[4] = {12000.0f, 6500.0f, 2300.0f, 4200.0f};

// The longest delay time the lines are sized for; a longer setting would wrap the read
// position around the ring and replay unrelated material.
constexpr float kMaxDelayMs = 1500.0f;
// Feedback of 1 or more makes the linear types run away; the control ends at 0.9.
constexpr float kMaxFeedback = 0.9f;
} // namespace

void Delay::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const int lineLength = 4 + static_cast<int>(1.6 * sampleRate);
    left.prepare(lineLength);
    right.prepare(lineLength);
    highPassLeft.setCutoff(sampleRate, 120.0f);
    highPassRight.setCutoff(sampleRate, 120.0f);
    wowLfo.prepare(119, 0.7f, sampleRate);
    flutterLfo.prepare(153, 9.0f, sampleRate);
    driftLfo.prepare(85, 0.35f, sampleRate);
    lastType = -1;
}

void Delay::beginBlock(int32_t delayType)
{
    fs = static_cast<float>(sampleRate);
    type = delayTypeFrom(delayType);
    const auto index = static_cast<int32_t>(type);
    if (index != lastType)
    {
        lastType = index;
        const float pole = std::exp(-(2.0f * kPi * kDampingHz[index]) / fs);
        dampLeft.pole = pole;
        dampRight.pole = pole;
    }
    rightExtraDelay = type == DelayType::Digital ? fs * 0.013f : 0.0f;
}

void Delay::clear()
{
    std::fill(left.buffer.begin(), left.buffer.end(), 0.0f);
    std::fill(right.buffer.begin(), right.buffer.end(), 0.0f);
    dampLeft.state = 0.0f;
    dampRight.state = 0.0f;
    highPassLeft.state = 0.0f;
    highPassRight.state = 0.0f;
}

void Delay::process(float& l, float& r, XorShift32& random)
{
    const float mixAmount = mixSmoother.next();
    const float timeMs = atMost(timeSmoother.next(), kMaxDelayMs);
    const float feedback = std::clamp(feedbackSmoother.next(), 0.0f, kMaxFeedback);
    const float delay = atLeast(fs * timeMs * 0.001f, 2.0f);

    // The modulation sources run whatever the type, so switching type does not restart them.
    const float wow = wowLfo.next();
    const float flutter = flutterLfo.next();
    const float drift = driftLfo.next();
    float modulation = 0.0f;
    if (type == DelayType::Analog)
        modulation = fs * drift * 0.0007f;
    else if (type == DelayType::Tape)
        modulation = (wow * 0.0024f + flutter * 0.00025f) * fs;

    // Read before writing, so the delay counts from the slot about to be written.
    float echoL = left.readDelayed(atLeast(delay + modulation, 2.0f));
    float echoR = right.readDelayed(atLeast(modulation * 1.07f + delay + rightExtraDelay, 2.0f));

    // Debris of a fault upstream is kept out of the feedback loop.
    const float mono = zeroBeyond((l + r) * 0.5f, kDebrisLimit);
    float writeL = 0.0f;
    float writeR = 0.0f;
    if (type == DelayType::PingPong)
    {
        writeL = dampRight.processLowPass(echoR) * feedback + mono;
        writeR = dampLeft.processLowPass(echoL) * feedback;
    }
    else if (type == DelayType::Digital)
    {
        writeL = dampLeft.processLowPass(echoL) * feedback + mono;
        writeR = dampRight.processLowPass(echoR) * feedback + mono;
    }
    else
    {
        float xL = dampLeft.processLowPass(echoL) * feedback;
        float xR = dampRight.processLowPass(echoR) * feedback;
        float noise = 0.0f;
        float drive = 1.9f;
        if (type == DelayType::Tape)
        {
            xL -= highPassLeft.processLowPass(xL);
            xR -= highPassRight.processLowPass(xR);
        }
        else
        {
            noise = random.nextBipolar() * 0.0004f;
            drive = 1.4f;
        }
        writeL = fastTanh((xL + mono) * drive) / drive + noise;
        writeR = fastTanh((xR + mono) * drive) / drive;
    }

    // A line or filter state gone non-finite would otherwise stay so until the next prepare.
    if (!std::isfinite(writeL + writeR))
    {
        clear();
        writeL = 0.0f;
        writeR = 0.0f;
        echoL = 0.0f;
        echoR = 0.0f;
    }
    left.write(writeL);
    right.write(writeR);

    l += echoL * mixAmount;
    r += echoR * mixAmount;
}

} // namespace morthwick
