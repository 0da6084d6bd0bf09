// The four delay types and the eight-line reverb.

#include "FastTanh.h"
#include "VoiceEngine.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

namespace
{
constexpr int kDigital = 0;
constexpr int kPingPong = 1;
constexpr int kAnalog = 2;
constexpr int kTape = 3;

constexpr float kDampingHz[4] = {12000.0f, 6500.0f, 2300.0f, 4200.0f};

// The longest delay time the lines are sized for; a longer setting would wrap the read
// position around the ring and replay unrelated material.
constexpr float kMaxDelayMs = 1500.0f;
// Feedback of 1 or more makes the linear types run away; the control ends at 0.9.
constexpr float kMaxFeedback = 0.9f;

// Anything beyond this (about 100 dB above full scale) is no audio signal but the debris of
// a fault upstream. It is kept out of the feedback loops: once inside, even a finite value
// of that size would take minutes to decay.
constexpr float kFeedLimit = 1.0e5f;
float feedable(float x)
{
    return std::fabs(x) <= kFeedLimit ? x : 0.0f;
}

constexpr int kReverbLineCount = 8;
constexpr float kReverbBaseLengths[kReverbLineCount] = {1559.0f, 1867.0f, 2053.0f, 2251.0f,
                                                        2399.0f, 2617.0f, 2797.0f, 3061.0f};
constexpr float kReverbModulationSamples = 12.0f;
constexpr float kInverseSqrtEight = 0.35355338f;

void clearLine(RingBuffer& line)
{
    std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
}

void clearDelayState(VoiceEngine& e)
{
    clearLine(e.delayLeft);
    clearLine(e.delayRight);
    e.delayDampLeft.state = 0.0f;
    e.delayDampRight.state = 0.0f;
    e.delayHighPassLeft.state = 0.0f;
    e.delayHighPassRight.state = 0.0f;
}

void clearReverbState(VoiceEngine& e)
{
    for (int i = 0; i < kReverbLineCount; ++i)
    {
        clearLine(e.reverbLines[i]);
        e.reverbDamping[i].state = 0.0f;
    }
}

// Unnormalised fast Walsh-Hadamard transform of eight values, natural order. The butterflies
// are written out: the compiler keeps a loop nest with data-dependent bounds rolled.
inline void butterfly(float& a, float& b)
{
    const float sum = a + b;
    const float difference = a - b;
    a = sum;
    b = difference;
}

void hadamard8(float* h)
{
    for (int start = 0; start < 8; start += 2)
        butterfly(h[start], h[start + 1]);
    for (int start = 0; start < 8; start += 4)
    {
        butterfly(h[start], h[start + 2]);
        butterfly(h[start + 1], h[start + 3]);
    }
    for (int j = 0; j < 4; ++j)
        butterfly(h[j], h[j + 4]);
}
} // namespace

void VoiceEngine::prepareDelay()
{
    const int lineLength = 4 + static_cast<int>(1.6 * sampleRate);
    delayLeft.prepare(lineLength);
    delayRight.prepare(lineLength);
    delayHighPassLeft.setCutoff(sampleRate, 120.0f);
    delayHighPassRight.setCutoff(sampleRate, 120.0f);
    delayWowLfo.prepare(119, 0.7f, sampleRate);
    delayFlutterLfo.prepare(153, 9.0f, sampleRate);
    delayDriftLfo.prepare(85, 0.35f, sampleRate);
    lastDelayType = -1;
}

void VoiceEngine::prepareReverb()
{
    const float rateRatio = static_cast<float>(sampleRate / 48000.0);
    for (int i = 0; i < kReverbLineCount; ++i)
    {
        const double base = static_cast<double>(kReverbBaseLengths[i]);
        reverbLines[i].prepare(68 + static_cast<int>(2.2 * base * sampleRate / 48000.0));
        reverbLengths[i] = kReverbBaseLengths[i] * rateRatio;
        reverbDamping[i].setCutoff(sampleRate, 6000.0f);
        const float rate = std::fmax(0.3f + 0.07f * static_cast<float>(i), 0.01f);
        reverbLfos[i].prepare(static_cast<uint32_t>(131 * i + 2748), rate, sampleRate);
    }
    reverbPredelay.prepare(4 + static_cast<int>(0.05 * sampleRate));
    reverbHighPass.setCutoff(sampleRate, 120.0f);
}

void VoiceEngine::updateDelayReverbBlock()
{
    auto& block = delayReverbBlock;
    const float fs = static_cast<float>(sampleRate);
    block.sampleRate = fs;

    // A type outside the table takes the nearest one.
    block.delayType = std::clamp(params.delayType, kDigital, kTape);
    if (block.delayType != lastDelayType)
    {
        lastDelayType = block.delayType;
        const float pole = std::exp(-(2.0f * 3.14159274f * kDampingHz[block.delayType]) / fs);
        delayDampLeft.pole = pole;
        delayDampRight.pole = pole;
    }
    block.rightExtraDelay = block.delayType == kDigital ? fs * 0.013f : 0.0f;

    const float size = std::clamp(params.reverbSize, 0.0f, 1.0f);
    const float decay = 0.6f * std::pow(23.0f, size);
    const float scale = size * 1.5f + 0.55f;
    block.reverbDecay = decay;
    block.reverbLengthScale = scale;
    for (int i = 0; i < kReverbLineCount; ++i)
        block.reverbGains[i] = std::pow(10.0f, -3.0f * reverbLengths[i] * scale / (fs * decay));
    block.reverbTailSamples = static_cast<int32_t>(static_cast<double>(decay) * sampleRate);
    block.reverbPredelay = fs * 0.02f;
}

void VoiceEngine::applyDelay(float& l, float& r)
{
    const float mixAmount = delayMixSmoother.next();
    const float timeMs = atMost(delayTimeSmoother.next(), kMaxDelayMs);
    const float feedback = std::clamp(delayFeedbackSmoother.next(), 0.0f, kMaxFeedback);

    const auto& block = delayReverbBlock;
    const float fs = block.sampleRate;
    const int type = block.delayType;
    const float delay = atLeast(fs * timeMs * 0.001f, 2.0f);

    // The modulation sources run whatever the type, so switching type does not restart them.
    const float wow = delayWowLfo.next();
    const float flutter = delayFlutterLfo.next();
    const float drift = delayDriftLfo.next();
    float modulation = 0.0f;
    if (type == kAnalog)
        modulation = fs * drift * 0.0007f;
    else if (type == kTape)
        modulation = (wow * 0.0024f + flutter * 0.00025f) * fs;

    // Read before writing, so the delay counts from the slot about to be written.
    float echoL = delayLeft.readDelayed(atLeast(delay + modulation, 2.0f));
    float echoR =
        delayRight.readDelayed(atLeast(modulation * 1.07f + delay + block.rightExtraDelay, 2.0f));

    const float mono = feedable((l + r) * 0.5f);
    float writeL = 0.0f;
    float writeR = 0.0f;
    if (type == kPingPong)
    {
        writeL = delayDampRight.processLowPass(echoR) * feedback + mono;
        writeR = delayDampLeft.processLowPass(echoL) * feedback;
    }
    else if (type == kDigital)
    {
        writeL = delayDampLeft.processLowPass(echoL) * feedback + mono;
        writeR = delayDampRight.processLowPass(echoR) * feedback + mono;
    }
    else
    {
        float xL = delayDampLeft.processLowPass(echoL) * feedback;
        float xR = delayDampRight.processLowPass(echoR) * feedback;
        float noise = 0.0f;
        float drive = 1.9f;
        if (type == kTape)
        {
            xL -= delayHighPassLeft.processLowPass(xL);
            xR -= delayHighPassRight.processLowPass(xR);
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
        clearDelayState(*this);
        writeL = 0.0f;
        writeR = 0.0f;
        echoL = 0.0f;
        echoR = 0.0f;
    }
    delayLeft.write(writeL);
    delayRight.write(writeR);

    l += echoL * mixAmount;
    r += echoR * mixAmount;
}

void VoiceEngine::applyReverb(float& l, float& r)
{
    // The input filter and the predelay stay current even while the network is idle.
    const float in = feedable((l + r) * 0.5f);
    reverbPredelay.write(in - reverbHighPass.processLowPass(in));

    const float wet = reverbMixSmoother.next();
    const bool mixOn = wet > 1.0e-4f;
    if (!mixOn && reverbTail <= 0)
        return;

    const auto& block = delayReverbBlock;
    const float u = reverbPredelay.readDelayed(block.reverbPredelay);

    float taps[kReverbLineCount];
    float tapSum = 0.0f;
#pragma GCC unroll 8
    for (int i = 0; i < kReverbLineCount; ++i)
    {
        const float lengthMod = reverbLfos[i].next() * kReverbModulationSamples;
        const float y =
            reverbLines[i].readDelayed(block.reverbLengthScale * reverbLengths[i] + lengthMod);
        taps[i] = reverbDamping[i].processLowPass(y) * block.reverbGains[i];
        tapSum += taps[i];
    }

    // A non-finite line would ring on forever; start the network afresh instead.
    if (!std::isfinite(tapSum))
    {
        clearReverbState(*this);
        std::fill(taps, taps + kReverbLineCount, 0.0f);
    }

    float mixed[kReverbLineCount];
    std::copy(taps, taps + kReverbLineCount, mixed);
    hadamard8(mixed);
#pragma GCC unroll 8
    for (int i = 0; i < kReverbLineCount; ++i)
    {
        const float injection = (i % 2 == 0 ? -0.5f : 0.5f) * u;
        reverbLines[i].write(kInverseSqrtEight * mixed[i] + injection);
    }

    const float wetL = (taps[0] + taps[2] + taps[4] + taps[6]) * 0.6f * wet * 1.2f;
    const float wetR = (taps[1] + taps[3] + taps[5] + taps[7]) * 0.6f * wet * 1.2f;
    const float dryScale = 1.0f - wet * 0.35f;
    l = wetL + dryScale * l;
    r = wetR + dryScale * r;

    reverbTail = mixOn ? block.reverbTailSamples : reverbTail - 1;
}

} // namespace morthwick
