#pragma once

// Where damaged data is kept out of the chain. A value beyond a limit far above any real
// signal (or NaN) is no audio but the debris of a fault upstream: once inside a feedback loop
// or a recursive filter, even a finite value of that size would ring for minutes, and a
// non-finite one would stay for good.

#include <algorithm>
#include <cmath>

namespace morthwick
{

// An input sample beyond +36 dBFS is damaged data, like a NaN: held at a limit instead, a
// burst of them would fill the delay and reverb lines with echoes far louder than any real
// input could leave.
constexpr float kAbsurdInput = 64.0f;
// The gained input: the clipper bounds the chain to 1.2 anyway, so this only keeps one bad
// sample from driving a stage's state to overflow.
constexpr float kGainedInputLimit = 1.0e4f;
// What the delay, the reverb and the lo-fi filters take in (about 100 dB above full scale).
constexpr float kDebrisLimit = 1.0e5f;

// x while its magnitude is at most limit, otherwise 0 (also for NaN).
inline float zeroBeyond(float x, float limit)
{
    return std::fabs(x) <= limit ? x : 0.0f;
}

// x limited to [-limit, limit]; NaN and infinities give 0.
inline float finiteWithin(float x, float limit)
{
    return std::isfinite(x) ? std::clamp(x, -limit, limit) : 0.0f;
}

} // namespace morthwick
