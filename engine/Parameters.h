#pragma once

// The effect's 64 parameters in layout order, each with its range, step, skew, default, texts
// and the field it sets: one of the voice chain's (EngineParams) or one of the performance
// strip's settings, and which loads of a whole sound keep it. The processor's parameter layout,
// the engine's look-up by ID, the routing of the performance parameters and the program and
// preset loads are all read from this one table.

#include "EngineParams.h"
#include "PerformanceEffects.h"

#include <cstdint>

namespace morthwick
{

enum class ParameterKind : uint8_t
{
    Float,   // a continuous value (step 0) or one on a grid of `step`
    Choice,  // an index into `choices`
    Integer, // a whole number from minimum to maximum
    Switch,  // off (0) or on (1)
};

// The two loads of a whole sound. A load sets every parameter it does not keep: to the value it
// names, else to the default.
enum class SoundLoad : uint8_t
{
    Program = 1 << 0, // a factory program
    Preset = 1 << 1,  // a user preset file
};

constexpr uint8_t soundLoads(SoundLoad load)
{
    return static_cast<uint8_t>(load);
}

constexpr uint8_t soundLoads(SoundLoad a, SoundLoad b)
{
    return static_cast<uint8_t>(soundLoads(a) | soundLoads(b));
}

// Where a value goes. Exactly one of the members is set.
struct ParameterField
{
    float EngineParams::*engineFloat = nullptr;
    int32_t EngineParams::*engineChoice = nullptr;
    bool PerformanceEffects::*performanceSwitch = nullptr;
    int32_t PerformanceEffects::*performanceIndex = nullptr;
    float PerformanceEffects::*performanceValue = nullptr;
    int stepBit = -1; // bit of PerformanceEffects::stepMask

    constexpr bool isEngine() const { return engineFloat != nullptr || engineChoice != nullptr; }
};

struct ParameterDefinition
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum;
    float maximum;
    float step;       // 0: continuous
    float skewCentre; // the value at the middle of the control; 0: linear
    float defaultValue;
    const char* unit;           // of a float: "st", "Hz", "dB", "s", "ms" or "" (a fraction)
    const char* const* choices; // of a choice
    int numChoices;
    ParameterField field;
    // The loads that leave this parameter as it is (SoundLoad bits): they neither reset it nor
    // give it a value of their own. The performance strip belongs to the moment, so a program
    // change keeps it; the input gain follows the singer and the room, so both loads keep it.
    uint8_t keptBy = 0;

    constexpr bool isKeptBy(SoundLoad load) const { return (keptBy & soundLoads(load)) != 0; }
};

constexpr int kParameterCount = 64;
extern const ParameterDefinition kParameters[kParameterCount];

// Index of the parameter with this ID (compared byte for byte), or -1.
int findParameter(const char* id);

// Whether the load keeps the parameter with this ID; an ID the table does not have is not kept.
bool isKeptBy(const char* id, SoundLoad load);

// A choice or whole number as the engine stores it: the value rounded half up.
int32_t wholeNumber(float value);

// Writes a raw value into the performance strip's field of a performance parameter: a switch
// is on above 0.5, a choice or whole number is truncated toward zero (the host gives whole
// numbers). Values that are not finite are ignored; nothing happens for an engine parameter.
void applyPerformanceParameter(PerformanceEffects& performance,
                               const ParameterDefinition& parameter, float value);

} // namespace morthwick
