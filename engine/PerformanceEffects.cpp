#include "PerformanceEffects.h"

#include "DspBlocks.h"
#include "MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace morthwick
{

namespace
{
// Step lengths in quarter notes: 1/4, 1/8, 1/16, 1/32, 1/8 triplet, 1/16 triplet.
constexpr double stutterRateBeats[] = {1.0, 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0};
static_assert(std::size(stutterRateBeats) == kStutterRateCount, "one step length per rate");
// Loop lengths in quarter notes: 1/4, 1/8, 1/16, 1/32, 1/64.
constexpr double repeatLengthBeats[] = {1.0, 0.5, 0.25, 0.125, 0.0625};
static_assert(std::size(repeatLengthBeats) == kRepeatLengthCount, "one loop length per choice");
static_assert(kStepCount <= 16, "stepMask holds one bit per step");

constexpr float gainFloor = 1.0e-4f;

// fmin/fmax rather than std::clamp: a NaN setting lands on the lower bound instead of
// travelling into the gains and positions.
float clampSetting(float x, float lo, float hi)
{
    return std::fmin(std::fmax(x, lo), hi);
}

bool withinClockRange(double ppq)
{
    return std::fabs(ppq) <= PerformanceEffects::maxClockPosition; // false for NaN
}

int32_t wrapIndex(int64_t index, int32_t length)
{
    const int64_t wrapped = index % length;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + length : wrapped);
}

// Copies the last `count` samples written to a circular buffer (the newest at writePos - 1)
// into dest[0..count), oldest first. Two block copies instead of a wrapped index per sample:
// the repeat capture moves up to 3.1 s inside one sample call.
void copyRecent(const std::vector<float>& ring, int32_t writePos, float* dest, int32_t count)
{
    const int32_t length = static_cast<int32_t>(ring.size());
    const int32_t first = wrapIndex(static_cast<int64_t>(writePos) - count, length);
    const int32_t tailCount = std::min(count, length - first);
    std::copy_n(ring.data() + first, tailCount, dest);
    std::copy_n(ring.data(), count - tailCount, dest + tailCount);
}

float unitRandom(uint32_t& state)
{
    XorShift32 generator{state};
    const float value = generator.nextUnit();
    state = generator.state;
    return value;
}
} // namespace

void PerformanceEffects::prepare(double rate)
{
    sampleRate = rate;

    historyLength = std::max(static_cast<int32_t>(rate * 3.5), 4);
    historyLeft.assign(static_cast<size_t>(historyLength), 0.0f);
    historyRight.assign(static_cast<size_t>(historyLength), 0.0f);
    historyPos = 0;

    tapeLength = std::max(static_cast<int32_t>(rate * 6.0), 4);
    tapeLeft.assign(static_cast<size_t>(tapeLength), 0.0f);
    tapeRight.assign(static_cast<size_t>(tapeLength), 0.0f);
    tapePos = 0;

    // The floors only matter at absurd rates; they keep every loop and grain index legal.
    const auto repeatCapacity = static_cast<size_t>(std::max(static_cast<int32_t>(rate * 3.1), 1));
    const auto freezeCapacity = static_cast<size_t>(std::max(static_cast<int32_t>(rate), 2));
    repeatLeft.assign(repeatCapacity, 0.0f);
    repeatRight.assign(repeatCapacity, 0.0f);
    freezeLeft.assign(freezeCapacity, 0.0f);
    freezeRight.assign(freezeCapacity, 0.0f);

    gateGain = 1.0f;
    tapeGain = 0.0f;
    freezeGain = 0.0f;
    repeatGain = 0.0f;
    repeatWasOn = false;
    tapeWasOn = false;
    freezeWasOn = false;
    diveOffset = 0.0f;
    runningPpq = 0.0;
    for (auto& grain : grains)
        grain.active = false;

    engageCoeff = timeConstantCoeff(rate, 0.006);
    freezeCoeff = timeConstantCoeff(rate, 0.06);
}

void PerformanceEffects::advanceDive(int numSamples)
{
    const float amount = std::isfinite(diveAmount) ? diveAmount : 0.0f;
    const float target = diveOn ? amount : 0.0f;
    const float time = diveOn ? diveTime : 0.35f * diveTime;
    const double timeConstant = static_cast<double>(std::fmax(time, 0.02f)) * sampleRate * 0.35;
    const auto coefficient = static_cast<float>(
        1.0 - std::exp(-static_cast<double>(std::max(numSamples, 0)) / timeConstant));
    diveOffset += (target - diveOffset) * coefficient;
    if (!diveOn && std::fabs(diveOffset) < 0.001f)
        diveOffset = 0.0f;
}

void PerformanceEffects::setHostTiming(double tempo, bool playing, double position)
{
    bpm = std::isfinite(tempo) && tempo > 1.0 && tempo <= 1000.0 ? tempo : 120.0;
    hostPlaying = playing && position >= 0.0 && position <= maxClockPosition; // false for NaN
    blockPpq = hostPlaying ? position : runningPpq;
}

double PerformanceEffects::clockPosition(int sampleIndex) const
{
    const double offset = static_cast<double>(sampleIndex) - static_cast<double>(latencyOffset);
    return blockPpq + offset * bpm / 60.0 / sampleRate;
}

void PerformanceEffects::advanceRunningPosition(int numSamples)
{
    runningPpq = blockPpq + static_cast<double>(std::max(numSamples, 0)) * bpm / 60.0 / sampleRate;
    // A transport that stays stopped for ages would otherwise walk the position out of the
    // clock's range; wrapping at 4096 beats keeps every step pattern (all divide 4096) in phase.
    if (hostPlaying || !withinClockRange(runningPpq))
        runningPpq = std::fmod(runningPpq, 4096.0);
}

float PerformanceEffects::stutterGain(int sampleIndex)
{
    // Off, the gate glides back to 1 and the clock position would go unused.
    float target = 1.0f;
    int32_t step = -1;
    if (stutterOn)
    {
        const int64_t steps = std::clamp(stutterSteps, 1, kStepCount);
        const int rateIndex = std::clamp(stutterRate, 0, kStutterRateCount - 1);

        const double ppq = clockPosition(sampleIndex);
        const auto stepIndex = static_cast<int64_t>(std::floor(ppq / stutterRateBeats[rateIndex]));
        // The step within the pattern, in [0, steps) also for negative positions; one
        // remainder, in 32 bits whenever the index fits (a 64-bit division costs several times
        // as much).
        if (stepIndex != stepCacheIndex || steps != stepCacheSteps)
        {
            int64_t remainder;
            if (stepIndex >= INT32_MIN && stepIndex <= INT32_MAX)
                remainder = static_cast<int32_t>(stepIndex) % static_cast<int32_t>(steps);
            else
                remainder = stepIndex % steps;
            stepCacheIndex = stepIndex;
            stepCacheSteps = steps;
            stepCacheStep = static_cast<int32_t>(remainder < 0 ? remainder + steps : remainder);
        }
        step = stepCacheStep;
        if (((stepMask >> step) & 1u) != 0)
            target = 1.0f - clampSetting(stutterDepth, 0.0f, 1.0f);
    }

    currentStep = step;

    refreshGateCoefficient();
    gateGain += (target - gateGain) * gateCoeff;
    return gateGain;
}

// The glide coefficient changes only with the smoothing time or the rate; the exponential is
// not paid again on every sample.
void PerformanceEffects::refreshGateCoefficient()
{
    if (stutterSmooth != gateCoeffSmooth || sampleRate != gateCoeffRate)
    {
        gateCoeffSmooth = stutterSmooth;
        gateCoeffRate = sampleRate;
        const double smoothSamples =
            static_cast<double>(std::fmax(stutterSmooth, 0.3f)) * sampleRate * 0.001;
        gateCoeff = static_cast<float>(1.0 - std::exp(-1.0 / smoothSamples));
    }
}

namespace
{
// A gain gliding towards target that its next step leaves where it is.
bool settledAt(float gain, float target, float coeff)
{
    return gain + (target - gain) * coeff == gain;
}

// An effect that is off fades towards 0 and, below the floor, adds nothing: its fade is all that
// is left to run. (It can take seconds to settle: with subnormals flushed a tiny gain stops short
// of 0 for good, without it creeps on through the subnormals.)
bool fadedOut(float gain)
{
    return gain <= gainFloor;
}

void continueFade(float& gain, float coeff, int numSamples)
{
    if (settledAt(gain, 0.0f, coeff))
        return;
    for (int i = 0; i < numSamples; ++i)
        gain += (0.0f - gain) * coeff;
}
} // namespace

bool PerformanceEffects::beginIdleBlock(int numSamples)
{
    if (freezeOn || repeatOn || tapeOn || (stutterOn && !stutterTails))
        return false;
    if (!fadedOut(freezeGain) || !fadedOut(repeatGain) || !fadedOut(tapeGain))
        return false;
    if (!stutterTails)
    {
        refreshGateCoefficient();
        if (!settledAt(gateGain, 1.0f, gateCoeff))
            return false;
        idleGate = gateGain;
        currentStep = -1;
    }
    continueFade(freezeGain, freezeCoeff, numSamples);
    continueFade(repeatGain, engageCoeff, numSamples);
    continueFade(tapeGain, engageCoeff, numSamples);
    freezeWasOn = false;
    repeatWasOn = false;
    tapeWasOn = false;
    return true;
}

void PerformanceEffects::captureFreeze()
{
    const auto count = static_cast<int32_t>(freezeLeft.size());
    copyRecent(historyLeft, historyPos, freezeLeft.data(), count);
    copyRecent(historyRight, historyPos, freezeRight.data(), count);
    for (int g = 0; g < 4; ++g)
    {
        grains[g].active = false;
        grains[g].phase = 0.25f * static_cast<float>(g);
    }
}

void PerformanceEffects::renderFreeze(float& left, float& right)
{
    const auto count = static_cast<int32_t>(freezeLeft.size());
    const float size = clampSetting(freezeSize, 0.0f, 1.0f);
    const float grainLength = (size * 0.54f + 0.06f) * static_cast<float>(sampleRate);
    const float startRange = std::fmax(static_cast<float>(count) - 1.1f * grainLength - 2.0f, 1.0f);

    for (auto& grain : grains)
    {
        if (!grain.active || grain.phase >= 1.0f)
        {
            grain.length = grainLength;
            grain.active = true;
            const float r1 = unitRandom(randomState);
            const float r2 = unitRandom(randomState);
            const float r3 = unitRandom(randomState);
            grain.start = startRange * (r1 * 0.65f + 0.35f);
            grain.rate = std::exp2((2.0f * r2 - 1.0f) * 0.12f / 12.0f);
            grain.pan = r3 * 1.2f - 0.6f;
            if (grain.phase >= 1.0f)
                grain.phase -= 1.0f;
            grain.position = grain.phase * grain.length;
        }

        const float readPoint = grain.position * grain.rate + grain.start;
        const int32_t i = std::clamp(static_cast<int32_t>(readPoint), 0, count - 2);
        const float frac = readPoint - static_cast<float>(i);
        const auto at = static_cast<size_t>(i);
        const float valueL = freezeLeft[at] + (freezeLeft[at + 1] - freezeLeft[at]) * frac;
        const float valueR = freezeRight[at] + (freezeRight[at + 1] - freezeRight[at]) * frac;

        const float window = std::sin(kPi * grain.phase);
        grain.position += 1.0f;
        grain.phase = grain.position / grain.length;

        const float weight = window * window * 0.8f;
        left += valueL * (1.0f - grain.pan * 0.5f) * weight;
        right += valueR * (1.0f + grain.pan * 0.5f) * weight;
    }
}

void PerformanceEffects::processSample(float& left, float& right, int sampleIndex)
{
    // History of the unit's input, for every sample whatever the switches.
    recordHistory(left, right);

    // Freeze.
    if (freezeOn && !freezeWasOn)
        captureFreeze();
    freezeWasOn = freezeOn;
    freezeGain += ((freezeOn ? 1.0f : 0.0f) - freezeGain) * freezeCoeff;
    if (freezeGain > gainFloor)
    {
        float grainL = 0.0f;
        float grainR = 0.0f;
        renderFreeze(grainL, grainR);
        const float e = clampSetting(freezeMix, 0.0f, 1.0f) * freezeGain;
        left = (1.0f - e * 0.5f) * left + e * grainL;
        right = (1.0f - e * 0.5f) * right + e * grainR;
    }

    // Beat repeat.
    float repeatTarget = 0.0f;
    if (!repeatOn)
    {
        repeatWasOn = false;
    }
    else
    {
        if (!repeatWasOn)
        {
            const double beats =
                repeatLengthBeats[std::clamp(repeatLength, 0, kRepeatLengthCount - 1)];
            const auto length = static_cast<int32_t>(beats * 60.0 / bpm * sampleRate);
            const auto minimum = static_cast<int32_t>(sampleRate * 0.01);
            const auto capacity = static_cast<int32_t>(repeatLeft.size());
            repeatCount = length > capacity ? capacity : std::max({length, minimum, 1});
            copyRecent(historyLeft, historyPos, repeatLeft.data(), repeatCount);
            copyRecent(historyRight, historyPos, repeatRight.data(), repeatCount);
            repeatPos = 0.0;
            repeatSpeed = 1.0f;
            repeatWasOn = true;
        }
        repeatTarget = 1.0f;
    }
    repeatGain += (repeatTarget - repeatGain) * engageCoeff;
    if (repeatGain > gainFloor)
    {
        const int32_t n = repeatCount;
        const double p = repeatPos;
        const int32_t i0 = std::min(static_cast<int32_t>(p), n - 1);
        const int32_t i1 = std::min(i0 + 1, n - 1);
        const auto frac = static_cast<float>(p - i0);
        const auto a = static_cast<size_t>(i0);
        const auto b = static_cast<size_t>(i1);
        const float loopL = repeatLeft[a] + (repeatLeft[b] - repeatLeft[a]) * frac;
        const float loopR = repeatRight[a] + (repeatRight[b] - repeatRight[a]) * frac;

        const double fadeLength = std::max(sampleRate * 0.002, 1.0);
        const auto fade = static_cast<float>(std::min({1.0, p / fadeLength, (n - p) / fadeLength}));
        left += (fade * loopL - left) * repeatGain;
        right += (fade * loopR - right) * repeatGain;

        if (repeatOn)
        {
            repeatPos += static_cast<double>(repeatSpeed);
            if (repeatPos >= n)
            {
                repeatPos -= n;
                const float passRatio = std::exp2(repeatDrop / 12.0f);
                repeatSpeed = clampSetting(repeatSpeed * passRatio, 0.125f, 4.0f);
            }
        }
    }

    // Stutter gate, here only when the frame is not applying it ahead of delay and reverb.
    if (!stutterTails)
    {
        const float gate = stutterGain(sampleIndex);
        left *= gate;
        right *= gate;
    }

    // Tape stop.
    recordTape(left, right);

    float tapeTarget = tapeOn ? 1.0f : 0.0f;
    if (tapeOn && !tapeWasOn)
    {
        tapeSpeed = 1.0f;
        tapeReadPos = static_cast<double>(tapePos) - 1.0;
        tapeTarget = 1.0f;
    }
    tapeWasOn = tapeOn;
    tapeGain += (tapeTarget - tapeGain) * engageCoeff;
    if (tapeGain > gainFloor)
    {
        const double whole = std::floor(tapeReadPos);
        const auto frac = static_cast<float>(tapeReadPos - whole);
        const auto k = static_cast<int64_t>(whole);
        const auto a = static_cast<size_t>(wrapIndex(k, tapeLength));
        const auto b = static_cast<size_t>(wrapIndex(k + 1, tapeLength));
        const float level = std::fmin(6.0f * tapeSpeed, 1.0f);
        const float valueL = (tapeLeft[a] + (tapeLeft[b] - tapeLeft[a]) * frac) * level;
        const float valueR = (tapeRight[a] + (tapeRight[b] - tapeRight[a]) * frac) * level;
        left += (valueL - left) * tapeGain;
        right += (valueR - right) * tapeGain;

        if (tapeOn)
        {
            const double stopSamples = static_cast<double>(std::fmax(tapeTime, 0.05f)) * sampleRate;
            tapeSpeed = std::fmax(tapeSpeed - static_cast<float>(1.0 / stopSamples), 0.0f);
            tapeReadPos += static_cast<double>(tapeSpeed);
        }
    }
}

} // namespace morthwick
