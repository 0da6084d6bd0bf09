#pragma once

// Small signal-processing mechanisms shared by every stage of the voice engine.
// Plain value types: no virtuals, no locking, and only RingBuffer::prepare allocates.

#include "MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morthwick
{

// std::fmax and std::fmin against a limit that is not NaN, without the library call they
// compile to: a NaN x gives the limit, as it does with them.
inline float atLeast(float x, float limit)
{
    return x > limit ? x : limit;
}
inline float atMost(float x, float limit)
{
    return x < limit ? x : limit;
}

// The amount at or below which a stage passes its input untouched.
constexpr float kBypassFloor = 1.0e-4f;

// The amounts the stages read are fractions; a value pushed in from outside [0, 1] would
// otherwise turn a blend into a gain, a drive curve into an overflow or a modulated delay into
// a read past the end of its line.
inline float unitRange(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Coefficient of a one-pole glide with the given time constant. The product is formed in
// double precision and converted to float before the exponential, as every stage expects.
inline float timeConstantCoeff(double sampleRate, double seconds)
{
    return 1.0f - std::exp(-1.0f / static_cast<float>(sampleRate * seconds));
}

// Trapezoidal (zero-delay feedback) state-variable filter.
struct StateVariableFilter
{
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float g = 0.0f;
    float k = 1.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    struct Outputs
    {
        float low;
        float band;
        float high;
    };

    // Computes the coefficients from a cut-off clamped to [10 Hz, 0.45 sr] and a Q of at
    // least 0.3; the integrator states are left alone. Returns g.
    float setup(double sampleRate, float cutoffHz, float q)
    {
        const float sr = static_cast<float>(sampleRate);
        const float fc = cutoffHz < 10.0f ? 10.0f : atMost(cutoffHz, 0.45f * sr);
        g = std::tan(fc * kPi / sr);
        k = 1.0f / atLeast(q, 0.3f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = a1 * g;
        a3 = a2 * g;
        return g;
    }

    Outputs tick(float x)
    {
        const float d = x - ic2eq;
        const float band = a1 * ic1eq + a2 * d;
        const float low = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return {low, band, x - k * band - low};
    }

    float processLowPass(float x) { return tick(x).low; }
    float processBandPass(float x) { return tick(x).band; }
    float processHighPass(float x) { return tick(x).high; }

    void reset()
    {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }
};

struct OnePoleSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 0.001f;

    void setTime(double sampleRate, float milliseconds)
    {
        coeff = 1.0f - std::exp(-1.0f / static_cast<float>(sampleRate * milliseconds * 0.001));
    }
    void setTarget(float value) { target = value; }
    void snap(float value)
    {
        current = value;
        target = value;
    }
    float next()
    {
        current = current + (target - current) * coeff;
        return current;
    }
};

struct OnePoleFilter
{
    float state = 0.0f;
    float pole = 0.0f;

    void setCutoff(double sampleRate, float hz)
    {
        const float sr = static_cast<float>(sampleRate);
        pole = std::exp(-(2.0f * kPi * hz) / sr);
    }
    float processLowPass(float x)
    {
        state = x + (state - x) * pole;
        return state;
    }
};

struct EnvelopeFollower
{
    float value = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;

    float next(float x)
    {
        const float a = std::fabs(x);
        const float c = a > value ? attack : release;
        value = value + (a - value) * c;
        return value;
    }
};

struct XorShift32
{
    uint32_t state = 1;

    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float nextUnit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    float nextBipolar() { return 2.0f * nextUnit() - 1.0f; }
};

// Smoothed random walk: heads for a new random target once per period.
struct RandomLfo
{
    uint32_t state = 0x9E3779B9u;
    float value = 0.0f;
    float target = 0.0f;
    float coeff = 0.001f;
    int32_t counter = 0;
    int32_t period = 1000;

    void prepare(uint32_t seed, float rateHz, double sampleRate)
    {
        state = seed == 0 ? 1u : seed;
        const double periodSamples =
            std::trunc(sampleRate / static_cast<double>(std::fmax(rateHz, 0.01f)));
        period = periodSamples > 1.0 ? static_cast<int32_t>(periodSamples) : 1;
        coeff = 1.0f - std::exp(-1.0f / static_cast<float>(period));
    }

    float next()
    {
        counter = counter - 1;
        if (counter <= 0)
        {
            counter = period;
            XorShift32 generator{state};
            target = generator.nextBipolar();
            state = generator.state;
        }
        value = value + (target - value) * coeff;
        return value;
    }
};

// Eight RandomLfos side by side (one array per field), so a stage that runs eight of them can
// step them four at a time. Lane i follows exactly the sequence of a RandomLfo prepared with
// the same arguments.
struct RandomLfoBank8
{
    static constexpr int kLanes = 8;
    float value[kLanes] = {};
    float target[kLanes] = {};
    float coeff[kLanes] = {0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f};
    int32_t counter[kLanes] = {};
    int32_t period[kLanes] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    uint32_t state[kLanes] = {0x9E3779B9u, 0x9E3779B9u, 0x9E3779B9u, 0x9E3779B9u,
                              0x9E3779B9u, 0x9E3779B9u, 0x9E3779B9u, 0x9E3779B9u};

    // Like RandomLfo::prepare, this leaves the lane's value, target and counter alone.
    void prepare(int lane, uint32_t seed, float rateHz, double sampleRate)
    {
        RandomLfo lfo;
        lfo.prepare(seed, rateHz, sampleRate);
        state[lane] = lfo.state;
        period[lane] = lfo.period;
        coeff[lane] = lfo.coeff;
    }

    // The once-a-period part of RandomLfo::next, for a lane whose counter has run out.
    void restart(int lane)
    {
        counter[lane] = period[lane];
        XorShift32 generator{state[lane]};
        target[lane] = generator.nextBipolar();
        state[lane] = generator.state;
    }

    float next(int lane)
    {
        counter[lane] = counter[lane] - 1;
        if (counter[lane] <= 0)
            restart(lane);
        value[lane] = value[lane] + (target[lane] - value[lane]) * coeff[lane];
        return value[lane];
    }
};

// Eight one-pole low-passes side by side; lane i computes what OnePoleFilter computes.
struct OnePoleBank8
{
    static constexpr int kLanes = 8;
    float state[kLanes] = {};
    float pole[kLanes] = {};

    void setCutoff(int lane, double sampleRate, float hz)
    {
        OnePoleFilter filter;
        filter.setCutoff(sampleRate, hz);
        pole[lane] = filter.pole;
    }
    float processLowPass(int lane, float x)
    {
        state[lane] = x + (state[lane] - x) * pole[lane];
        return state[lane];
    }
};

// Power-of-two circular buffer; every index wraps with the mask, negative ones included.
struct RingBuffer
{
    std::vector<float> buffer;
    int32_t writePos = 0;
    int32_t mask = 0;

    // The longest line: a request beyond it (a sample rate no host runs at) gets this length,
    // so that the doubling can never overflow and the allocation stays bounded. Reads and
    // writes wrap by the mask, so a shorter line is never read outside.
    static constexpr int kMaxLength = 1 << 24;

    void prepare(int minLength)
    {
        int size = 1;
        while (size < minLength && size < kMaxLength)
            size *= 2;
        buffer.assign(static_cast<size_t>(size), 0.0f);
        writePos = 0;
        mask = size - 1;
    }

    void write(float x)
    {
        buffer[static_cast<size_t>(writePos)] = x;
        writePos = (writePos + 1) & mask;
    }

    // Where a read `delay` samples back falls: the slot before it and the fraction towards the
    // next. Lines of one size written in step share it.
    struct ReadPoint
    {
        int32_t index;
        float fraction;
    };

    ReadPoint readPoint(float delay) const
    {
        const float p = static_cast<float>(writePos) - delay;
        // floor by truncation, a few instructions instead of the generic rounding sequence;
        // exact wherever the index fits an int32 (a float that large is an integer already).
        int32_t i;
        float floorP;
        if (std::fabs(p) < 2147483648.0f)
        {
            i = static_cast<int32_t>(p);
            floorP = static_cast<float>(i);
            if (floorP > p)
            {
                i = i - 1;
                floorP = floorP - 1.0f;
            }
        }
        else
        {
            floorP = std::floor(p);
            i = static_cast<int32_t>(floorP);
        }
        return {i, p - floorP};
    }

    float readAt(ReadPoint at) const
    {
        const float a = buffer[static_cast<size_t>(at.index & mask)];
        const float b = buffer[static_cast<size_t>((at.index + 1) & mask)];
        return a + (b - a) * at.fraction;
    }

    float readDelayed(float delay) const { return readAt(readPoint(delay)); }

    int size() const { return mask + 1; }
};

} // namespace morthwick
