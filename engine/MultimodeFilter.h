#pragma once

// Multimode filter: low-, band- or high-pass state-variable filter on cutoff and resonance.

#include "DspBlocks.h"

#include <cstdint>

namespace morthwick
{

enum class FilterType : int32_t
{
    Off = 0,
    LowPass = 1,
    BandPass = 2,
    HighPass = 3,
};

// The choices of filterType; the parameter table has one text for each.
inline constexpr int32_t kFilterTypeCount = 4;
static_assert(static_cast<int32_t>(FilterType::HighPass) == kFilterTypeCount - 1);

// A choice below the table is "Off", one above it "High-pass".
inline FilterType filterTypeFrom(int32_t choice)
{
    return choice <= 0 ? FilterType::Off
                       : (choice >= kFilterTypeCount - 1 ? FilterType::HighPass
                                                         : static_cast<FilterType>(choice));
}

struct MultimodeFilter
{
    OnePoleSmoother cutoffSmoother, resonanceSmoother;
    double sampleRate = 48000.0;
    FilterType type = FilterType::Off; // set once per block
    StateVariableFilter filter;
    int32_t counter = 99; // samples since the coefficients were formed

    void prepare(double newSampleRate);
    void beginBlock(int32_t filterType) { type = filterTypeFrom(filterType); }
    float process(float v);
};

} // namespace morthwick
