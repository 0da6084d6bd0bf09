/*
 * Three look-ups on the constant parameter table: whether a sound load keeps a parameter found by
 * ID, a value rounded to a whole number, and a raw value written into the performance strip's
 * matching field.
 */
#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace morthwick
{

bool isKeptBy(const char* id, SoundLoad load)
{
    const int index = findParameter(id);
    // The index >= 0 test short-circuits before the cast, so the -1 from findParameter never
    // indexes kParameters.
    return index >= 0 && kParameters[static_cast<std::size_t>(index)].isKeptBy(load);
}

int32_t wholeNumber(float value)
{
    // value + 0.5 in double, truncated toward zero: in float, 0.49999997 + 0.5 would round up
    // to 1. A value far outside the int range saturates.
    return static_cast<int32_t>(std::clamp(static_cast<double>(value) + 0.5, -2.0e9, 2.0e9));
}

void applyPerformanceParameter(PerformanceEffects& performance,
                               const ParameterDefinition& parameter, float value)
{
    if (!std::isfinite(value))
        return;
    const ParameterField& f = parameter.field;
    // The member pointers are tried in order and the first one set takes the value; an engine row
    // has none of them and stepBit -1, so nothing changes.
    if (f.performanceSwitch != nullptr)
        performance.*f.performanceSwitch = value > 0.5f;
    else if (f.performanceIndex != nullptr)
        performance.*f.performanceIndex =
            static_cast<int32_t>(std::clamp(static_cast<double>(value), -2.0e9, 2.0e9));
    else if (f.performanceValue != nullptr)
        performance.*f.performanceValue = value;
    else if (f.stepBit >= 0)
    {
        // stepBit 3 gives mask 0x0008: a value above 0.5 sets that bit, any other clears it, and
        // the other steps' bits stay as they are.
        const auto bit = static_cast<uint16_t>(1u << f.stepBit);
        performance.stepMask = static_cast<uint16_t>(value > 0.5f ? performance.stepMask | bit
                                                                  : performance.stepMask & ~bit);
    }
}

} // namespace morthwick
