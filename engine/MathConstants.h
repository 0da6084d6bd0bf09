#pragma once

namespace morthwick
{

// π in the precisions the engine computes with. The float is the nearest float to π
// (3.14159274...), and kTwoPi is exactly twice it.
constexpr double kPiDouble = 3.141592653589793116;
constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 6.28318548f;
static_assert(kTwoPi == 2.0f * kPi, "kTwoPi is twice kPi, bit for bit");
static_assert(kPi == static_cast<float>(kPiDouble), "kPi is kPiDouble rounded to float");

} // namespace morthwick
