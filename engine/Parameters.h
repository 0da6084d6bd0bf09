#pragma once

// The effect's parameters in layout order, each with its range, step, skew, default, texts and
// the field it sets: one of the voice chain's (EngineParams) or one of the performance strip's
// settings, and which loads of a whole sound keep it. The processor's parameter layout, the
// engine's look-up by ID, the routing of the performance parameters, the program and preset
// loads and the window's controls are all read from this one table. It is a constant of this
// header, so its size, its step rows and every ID another table names are known when the code
// compiles.

#include "Delay.h"
#include "Distortion.h"
#include "EngineParams.h"
#include "MultimodeFilter.h"
#include "PerformanceEffects.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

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
    const char* id = nullptr;
    const char* name = nullptr;
    ParameterKind kind = ParameterKind::Float;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;       // 0: continuous
    float skewCentre = 0.0f; // the value at the middle of the control; 0: linear
    float defaultValue = 0.0f;
    const char* unit = ""; // of a float: "st", "Hz", "dB", "s", "ms" or "" (a fraction)
    const char* const* choices = nullptr; // of a choice
    int numChoices = 0;
    ParameterField field{};
    // The loads that leave this parameter as it is (SoundLoad bits): they neither reset it nor
    // give it a value of their own. The performance strip belongs to the moment, so a program
    // change keeps it; the input gain follows the singer and the room, so both loads keep it.
    uint8_t keptBy = 0;

    constexpr bool isKeptBy(SoundLoad load) const { return (keptBy & soundLoads(load)) != 0; }
};

// The choice texts, one for each choice the engine's stages know: a text added here without its
// stage does not compile.
inline constexpr const char* kDistortionTypeTexts[] = {"Tube", "Fuzz", "Bitcrush", "Radio",
                                                       "Saturate"};
inline constexpr const char* kFilterTypeTexts[] = {"Off", "Low-pass", "Band-pass", "High-pass"};
inline constexpr const char* kDelayTypeTexts[] = {"Digital", "Ping-Pong", "Analog", "Tape"};
inline constexpr const char* kStutterRateTexts[] = {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"};
inline constexpr const char* kRepeatLengthTexts[] = {"1/4", "1/8", "1/16", "1/32", "1/64"};
static_assert(std::size(kDistortionTypeTexts) == kDistortionTypeCount);
static_assert(std::size(kFilterTypeTexts) == kFilterTypeCount);
static_assert(std::size(kDelayTypeTexts) == kDelayTypeCount);
static_assert(std::size(kStutterRateTexts) == kStutterRateCount);
static_assert(std::size(kRepeatLengthTexts) == kRepeatLengthCount);

// The IDs and names of the step rows, "step0" ... and "Stutter Step 1" ...
struct StepLabels
{
    char ids[kStepCount][8]{};
    char names[kStepCount][20]{};
};

namespace parameter_rows
{
using P = EngineParams;
using F = PerformanceEffects;

constexpr float linear = 0.0f;

// Where a parameter's value goes, told apart by the member pointer's type.
template <typename Field> constexpr ParameterField destination(Field field)
{
    ParameterField f;
    if constexpr (std::is_same_v<Field, float P::*>)
        f.engineFloat = field;
    else if constexpr (std::is_same_v<Field, int32_t P::*>)
        f.engineChoice = field;
    else if constexpr (std::is_same_v<Field, bool F::*>)
        f.performanceSwitch = field;
    else if constexpr (std::is_same_v<Field, int32_t F::*>)
        f.performanceIndex = field;
    else
    {
        static_assert(std::is_same_v<Field, float F::*>, "no field of this type takes a value");
        f.performanceValue = field;
    }
    return f;
}

// Every row is put together here, and what a program change keeps follows from where the value
// goes: the performance strip belongs to the moment, the voice chain's settings are the sound.
constexpr ParameterDefinition row(const char* id, const char* name, ParameterKind kind,
                                  float minimum, float maximum, float step, float skewCentre,
                                  float defaultValue, const char* unit, const char* const* choices,
                                  int numChoices, ParameterField field)
{
    const uint8_t keptBy = field.isEngine() ? 0 : soundLoads(SoundLoad::Program);
    return {id,           name, kind,    minimum,    maximum, step,  skewCentre,
            defaultValue, unit, choices, numChoices, field,   keptBy};
}

template <typename Field>
constexpr ParameterDefinition continuous(const char* id, const char* name, float minimum,
                                         float maximum, float defaultValue, float skewCentre,
                                         const char* unit, float step, Field field)
{
    return row(id, name, ParameterKind::Float, minimum, maximum, step, skewCentre, defaultValue,
               unit, nullptr, 0, destination(field));
}

template <int N, typename Field>
constexpr ParameterDefinition choice(const char* id, const char* name,
                                     const char* const (&choices)[N], int defaultIndex, Field field)
{
    return row(id, name, ParameterKind::Choice, 0.0f, static_cast<float>(N - 1), 1.0f, linear,
               static_cast<float>(defaultIndex), "", choices, N, destination(field));
}

constexpr ParameterDefinition stripSwitch(const char* id, const char* name, bool defaultValue,
                                          bool F::*field)
{
    return row(id, name, ParameterKind::Switch, 0.0f, 1.0f, 1.0f, linear,
               defaultValue ? 1.0f : 0.0f, "", nullptr, 0, destination(field));
}

constexpr ParameterDefinition stripInteger(const char* id, const char* name, int minimum,
                                           int maximum, int defaultValue, int32_t F::*field)
{
    return row(id, name, ParameterKind::Integer, static_cast<float>(minimum),
               static_cast<float>(maximum), 1.0f, linear, static_cast<float>(defaultValue), "",
               nullptr, 0, destination(field));
}

// The input gain follows the singer and the room: neither a program nor a preset sets it.
constexpr ParameterDefinition keptByEveryLoad(ParameterDefinition parameter)
{
    parameter.keptBy = soundLoads(SoundLoad::Program, SoundLoad::Preset);
    return parameter;
}

// `prefix` followed by `number` in decimal.
constexpr void writeLabel(char* out, const char* prefix, int number)
{
    int n = 0;
    for (; prefix[n] != '\0'; ++n)
        out[n] = prefix[n];
    if (number >= 10)
        out[n++] = static_cast<char>('0' + number / 10);
    out[n++] = static_cast<char>('0' + number % 10);
    out[n] = '\0';
}

static_assert(kStepCount <= 99, "step labels have room for two digits");

constexpr StepLabels stepLabels()
{
    StepLabels labels;
    for (int i = 0; i < kStepCount; ++i)
    {
        writeLabel(labels.ids[i], "step", i);
        writeLabel(labels.names[i], "Stutter Step ", i + 1);
    }
    return labels;
}

inline constexpr StepLabels steps = stepLabels();

// Steps on in a fresh layout: bits 3, 7, 10, 11, 14 and 15. (An engine used on its own starts
// from the performance strip's own pattern instead.)
constexpr uint16_t layoutStepMask = 0xCC88;

constexpr ParameterDefinition step(int i)
{
    ParameterField f;
    f.stepBit = i;
    return row(steps.ids[i], steps.names[i], ParameterKind::Switch, 0.0f, 1.0f, 1.0f, linear,
               ((layoutStepMask >> i) & 1) != 0 ? 1.0f : 0.0f, "", nullptr, 0, f);
}

// The rows before the step rows: the voice chain and the stutter's own settings.
inline constexpr ParameterDefinition beforeSteps[] = {
    keptByEveryLoad(
        continuous("inputDb", "Input", -24.0f, 24.0f, 0.0f, linear, "dB", 0.0f, &P::inputDb)),
    continuous("pitch", "Pitch", -24.0f, 24.0f, 0.0f, linear, "st", 0.1f, &P::pitch),
    continuous("formant", "Formant", -12.0f, 12.0f, 0.0f, linear, "st", 0.1f, &P::formant),
    continuous("whisper", "Whisper", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::whisper),
    continuous("layerPitch", "Layer Pitch", -24.0f, 24.0f, -12.0f, linear, "st", 0.1f,
               &P::layerPitch),
    continuous("layerFormant", "Layer Formant", -12.0f, 12.0f, 0.0f, linear, "st", 0.1f,
               &P::layerFormant),
    continuous("layerLevel", "Layer Level", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::layerLevel),
    continuous("growl", "Growl", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::growl),
    continuous("rasp", "Rasp", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::rasp),
    continuous("ringMix", "Ring Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::ringMix),
    continuous("ringFreq", "Ring Freq", 5.0f, 2000.0f, 80.0f, 150.0f, "Hz", 0.0f, &P::ringFreq),
    choice("distType", "Distortion Type", kDistortionTypeTexts, 0, &P::distType),
    continuous("distDrive", "Distortion Drive", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::distDrive),
    choice("filterType", "Filter Type", kFilterTypeTexts, 0, &P::filterType),
    continuous("cutoff", "Cutoff", 60.0f, 18000.0f, 2000.0f, 1500.0f, "Hz", 0.0f, &P::cutoff),
    continuous("resonance", "Resonance", 0.0f, 1.0f, 0.2f, linear, "", 0.0f, &P::resonance),
    continuous("wobble", "Wobble", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::wobble),
    continuous("legion", "Legion", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::legion),
    continuous("legionSpread", "Legion Spread", 0.0f, 1.0f, 0.5f, linear, "", 0.0f,
               &P::legionSpread),
    continuous("reverseMix", "Reverse Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::reverseMix),
    continuous("reverseLength", "Reverse Length", 0.1f, 1.5f, 0.5f, linear, "s", 0.0f,
               &P::reverseLength),
    continuous("delayMix", "Delay Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::delayMix),
    continuous("delayTime", "Delay Time", 20.0f, 1500.0f, 350.0f, 300.0f, "ms", 0.0f,
               &P::delayTime),
    continuous("delayFeedback", "Delay Feedback", 0.0f, 0.9f, 0.4f, linear, "", 0.0f,
               &P::delayFeedback),
    choice("delayType", "Delay Type", kDelayTypeTexts, 1, &P::delayType),
    continuous("reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::reverbMix),
    continuous("reverbSize", "Reverb Size", 0.0f, 1.0f, 0.6f, linear, "", 0.0f, &P::reverbSize),
    continuous("lofi", "Lo-Fi", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::lofi),
    continuous("lofiNoise", "Lo-Fi Noise", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::lofiNoise),
    continuous("mix", "Dry/Wet", 0.0f, 1.0f, 1.0f, linear, "", 0.0f, &P::mix),

    stripSwitch("stutterOn", "Stutter On", false, &F::stutterOn),
    choice("stutterRate", "Stutter Rate", kStutterRateTexts, 2, &F::stutterRate),
    stripInteger("stutterSteps", "Stutter Steps", 1, kStepCount, kStepCount, &F::stutterSteps),
    continuous("stutterDepth", "Stutter Depth", 0.0f, 1.0f, 1.0f, linear, "", 0.0f,
               &F::stutterDepth),
    continuous("stutterSmooth", "Stutter Smooth", 0.3f, 30.0f, 3.0f, 5.0f, "ms", 0.0f,
               &F::stutterSmooth),
    stripSwitch("stutterTails", "Stutter Tails", false, &F::stutterTails),
};

// The rows after them: the rest of the strip and the output gain.
inline constexpr ParameterDefinition afterSteps[] = {
    stripSwitch("repeatOn", "Repeat On", false, &F::repeatOn),
    choice("repeatLength", "Repeat Length", kRepeatLengthTexts, 2, &F::repeatLength),
    continuous("repeatDrop", "Repeat Drop", -12.0f, 12.0f, 0.0f, linear, "st", 0.1f,
               &F::repeatDrop),
    stripSwitch("tapeOn", "Tape Stop On", false, &F::tapeOn),
    continuous("tapeTime", "Tape Stop Time", 0.1f, 4.0f, 0.8f, 0.8f, "s", 0.0f, &F::tapeTime),
    stripSwitch("freezeOn", "Freeze On", false, &F::freezeOn),
    continuous("freezeSize", "Freeze Size", 0.0f, 1.0f, 0.4f, linear, "", 0.0f, &F::freezeSize),
    continuous("freezeMix", "Freeze Mix", 0.0f, 1.0f, 0.7f, linear, "", 0.0f, &F::freezeMix),
    stripSwitch("diveOn", "Dive On", false, &F::diveOn),
    continuous("diveAmount", "Dive Amount", -24.0f, 24.0f, -12.0f, linear, "st", 0.1f,
               &F::diveAmount),
    continuous("diveTime", "Dive Time", 0.05f, 4.0f, 1.0f, 0.8f, "s", 0.0f, &F::diveTime),

    continuous("outputDb", "Output", -36.0f, 12.0f, 0.0f, linear, "dB", 0.0f, &P::outputDb),
};

constexpr auto table()
{
    std::array<ParameterDefinition, std::size(beforeSteps) + kStepCount + std::size(afterSteps)>
        rows{};
    std::size_t n = 0;
    for (const auto& parameter : beforeSteps)
        rows[n++] = parameter;
    for (int i = 0; i < kStepCount; ++i)
        rows[n++] = step(i);
    for (const auto& parameter : afterSteps)
        rows[n++] = parameter;
    return rows;
}
} // namespace parameter_rows

inline constexpr auto kParameters = parameter_rows::table();
inline constexpr int kParameterCount = static_cast<int>(kParameters.size());

// Two IDs compared byte for byte.
constexpr bool sameId(const char* a, const char* b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b)
    {
    }
    return *a == *b;
}

// Index of the parameter with this ID (compared byte for byte), or -1.
constexpr int findParameter(const char* id)
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < kParameterCount; ++i)
        if (sameId(id, kParameters[static_cast<std::size_t>(i)].id))
            return i;
    return -1;
}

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
