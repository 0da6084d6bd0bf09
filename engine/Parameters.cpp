#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace morthwick
{

namespace
{
using P = EngineParams;
using F = PerformanceEffects;

constexpr const char* distortionTypes[] = {"Tube", "Fuzz", "Bitcrush", "Radio", "Saturate"};
constexpr const char* filterTypes[] = {"Off", "Low-pass", "Band-pass", "High-pass"};
constexpr const char* delayTypes[] = {"Digital", "Ping-Pong", "Analog", "Tape"};
constexpr const char* stutterRates[] = {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"};
constexpr const char* repeatLengths[] = {"1/4", "1/8", "1/16", "1/32", "1/64"};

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

// Steps on in a fresh layout: bits 3, 7, 10, 11, 14 and 15. (An engine used on its own starts
// from the performance strip's own pattern instead.)
constexpr uint16_t layoutStepMask = 0xCC88;

constexpr ParameterDefinition step(int i, const char* id, const char* name)
{
    ParameterField f;
    f.stepBit = i;
    return row(id, name, ParameterKind::Switch, 0.0f, 1.0f, 1.0f, linear,
               ((layoutStepMask >> i) & 1) != 0 ? 1.0f : 0.0f, "", nullptr, 0, f);
}
} // namespace

const ParameterDefinition kParameters[kParameterCount] = {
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
    choice("distType", "Distortion Type", distortionTypes, 0, &P::distType),
    continuous("distDrive", "Distortion Drive", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::distDrive),
    choice("filterType", "Filter Type", filterTypes, 0, &P::filterType),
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
    choice("delayType", "Delay Type", delayTypes, 1, &P::delayType),
    continuous("reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::reverbMix),
    continuous("reverbSize", "Reverb Size", 0.0f, 1.0f, 0.6f, linear, "", 0.0f, &P::reverbSize),
    continuous("lofi", "Lo-Fi", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::lofi),
    continuous("lofiNoise", "Lo-Fi Noise", 0.0f, 1.0f, 0.0f, linear, "", 0.0f, &P::lofiNoise),
    continuous("mix", "Dry/Wet", 0.0f, 1.0f, 1.0f, linear, "", 0.0f, &P::mix),

    stripSwitch("stutterOn", "Stutter On", false, &F::stutterOn),
    choice("stutterRate", "Stutter Rate", stutterRates, 2, &F::stutterRate),
    stripInteger("stutterSteps", "Stutter Steps", 1, 16, 16, &F::stutterSteps),
    continuous("stutterDepth", "Stutter Depth", 0.0f, 1.0f, 1.0f, linear, "", 0.0f,
               &F::stutterDepth),
    continuous("stutterSmooth", "Stutter Smooth", 0.3f, 30.0f, 3.0f, 5.0f, "ms", 0.0f,
               &F::stutterSmooth),
    stripSwitch("stutterTails", "Stutter Tails", false, &F::stutterTails),
    step(0, "step0", "Stutter Step 1"),
    step(1, "step1", "Stutter Step 2"),
    step(2, "step2", "Stutter Step 3"),
    step(3, "step3", "Stutter Step 4"),
    step(4, "step4", "Stutter Step 5"),
    step(5, "step5", "Stutter Step 6"),
    step(6, "step6", "Stutter Step 7"),
    step(7, "step7", "Stutter Step 8"),
    step(8, "step8", "Stutter Step 9"),
    step(9, "step9", "Stutter Step 10"),
    step(10, "step10", "Stutter Step 11"),
    step(11, "step11", "Stutter Step 12"),
    step(12, "step12", "Stutter Step 13"),
    step(13, "step13", "Stutter Step 14"),
    step(14, "step14", "Stutter Step 15"),
    step(15, "step15", "Stutter Step 16"),

    stripSwitch("repeatOn", "Repeat On", false, &F::repeatOn),
    choice("repeatLength", "Repeat Length", repeatLengths, 2, &F::repeatLength),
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

int findParameter(const char* id)
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < kParameterCount; ++i)
        if (std::strcmp(id, kParameters[i].id) == 0)
            return i;
    return -1;
}

bool isKeptBy(const char* id, SoundLoad load)
{
    const int index = findParameter(id);
    return index >= 0 && kParameters[index].isKeptBy(load);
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
    if (f.performanceSwitch != nullptr)
        performance.*f.performanceSwitch = value > 0.5f;
    else if (f.performanceIndex != nullptr)
        performance.*f.performanceIndex =
            static_cast<int32_t>(std::clamp(static_cast<double>(value), -2.0e9, 2.0e9));
    else if (f.performanceValue != nullptr)
        performance.*f.performanceValue = value;
    else if (f.stepBit >= 0)
    {
        const auto bit = static_cast<uint16_t>(1u << f.stepBit);
        performance.stepMask = static_cast<uint16_t>(value > 0.5f ? performance.stepMask | bit
                                                                  : performance.stepMask & ~bit);
    }
}

} // namespace morthwick
