#pragma once

// The window described once: every knob section and every performance module, in the order the
// window creates, lays out and paints them, with the parameters their controls drive. The
// constructor builds the controls from these tables, the layout places them by the rows,
// weights and flags written here, the artwork titles and highlights the panels by them, and the
// refresh finds the step row through them. A choice box takes its items from the parameter
// table, so only its parameter's ID is written here; every ID is checked against that table when
// the code compiles.

#include "Parameters.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace EditorTable
{

struct KnobEntry
{
    const char* paramID = nullptr;
    const char* caption = nullptr; // shown in upper case
    bool big = false;              // the larger, brighter caption
};

inline constexpr bool big = true;

// The knobs of one section or module, left to right. The tables are constants, so a list
// longer than `capacity` does not compile.
class KnobList
{
public:
    static constexpr std::size_t capacity = 3;

    constexpr KnobList(std::initializer_list<KnobEntry> list)
    {
        for (const auto& knob : list)
            entries[count++] = knob;
    }

    constexpr const KnobEntry* begin() const { return entries; }
    constexpr const KnobEntry* end() const { return entries + count; }
    constexpr std::size_t size() const { return count; }
    constexpr bool empty() const { return count == 0; }

private:
    KnobEntry entries[capacity] = {};
    std::size_t count = 0;
};

struct SectionEntry
{
    const char* title = nullptr;
    int row = 0;         // the row of sections it sits in, 0 at the top
    float weight = 0.0f; // the section's share of its row's width
    KnobList knobs;
    bool highlighted = false;            // a flame title and an ember inner outline
    const char* choiceParamID = nullptr; // a choice box in the title band
    bool levelMeters = false;            // the IN and OUT meters right of the knobs

    constexpr SectionEntry withHighlight() const
    {
        auto entry = *this;
        entry.highlighted = true;
        return entry;
    }
    constexpr SectionEntry withChoiceBox(const char* paramID) const
    {
        auto entry = *this;
        entry.choiceParamID = paramID;
        return entry;
    }
    constexpr SectionEntry withLevelMeters() const
    {
        auto entry = *this;
        entry.levelMeters = true;
        return entry;
    }
};

// Where a module's choice box sits: in its header left of the power switch, or across the top
// of its knob area.
enum class ChoicePlace
{
    header,
    aboveKnobs
};

// A module's step row: one cell per step in rows of `stepColumns`, a switch (TAILS) in the
// header, and the module's knobs squeezed into a fixed width left of the cells.
inline constexpr int stepCount = morthwick::kStepCount;
inline constexpr int stepColumns = 8;
static_assert(stepCount % stepColumns == 0, "the cells fill whole rows");

struct StepRowEntry
{
    const char* stepParamPrefix = nullptr;  // cell k drives this prefix followed by k
    const char* stepCountParamID = nullptr; // how many of the cells play
    const char* tailsParamID = nullptr;
    int knobRowWidth = 0;

    constexpr bool present() const { return stepParamPrefix != nullptr; }
};

struct ModuleEntry
{
    const char* title = nullptr;
    const char* powerParamID = nullptr;
    float weight = 0.0f; // the module's share of the strip's width
    KnobList knobs;
    const char* choiceParamID = nullptr;
    ChoicePlace choicePlace = ChoicePlace::aboveKnobs;
    StepRowEntry stepRow{};

    constexpr ModuleEntry withChoiceBox(const char* paramID, ChoicePlace place) const
    {
        auto entry = *this;
        entry.choiceParamID = paramID;
        entry.choicePlace = place;
        return entry;
    }
    constexpr ModuleEntry withStepRow(StepRowEntry row) const
    {
        auto entry = *this;
        entry.stepRow = row;
        return entry;
    }
};

// In creation order, which is also the order of the artwork's panels (it decides overlaps and
// title seeds).
inline constexpr SectionEntry knobSections[] = {
    SectionEntry{"VOICE",
                 0,
                 3.2f,
                 {{"pitch", "Pitch", big}, {"formant", "Formant", big}, {"whisper", "Whisper"}}}
        .withHighlight(),
    SectionEntry{"LAYER",
                 0,
                 3.0f,
                 {{"layerPitch", "Pitch"}, {"layerFormant", "Formant"}, {"layerLevel", "Level"}}},
    SectionEntry{"DEMON", 0, 2.2f, {{"growl", "Growl", big}, {"rasp", "Rasp", big}}}
        .withHighlight(),

    SectionEntry{"RING MOD", 1, 1.7f, {{"ringMix", "Mix"}, {"ringFreq", "Freq"}}},
    SectionEntry{"DISTORT", 1, 2.15f, {{"distDrive", "Drive"}}}.withChoiceBox("distType"),
    SectionEntry{"FILTER", 1, 2.3f, {{"cutoff", "Cutoff"}, {"resonance", "Reso"}}}.withChoiceBox(
        "filterType"),
    SectionEntry{"WOBBLE", 1, 1.0f, {{"wobble", "Warble"}}},
    SectionEntry{
        "IN / OUT", 1, 3.25f, {{"inputDb", "Input"}, {"mix", "Dry/Wet"}, {"outputDb", "Output"}}}
        .withLevelMeters(),

    SectionEntry{"LEGION", 2, 2.0f, {{"legion", "Voices"}, {"legionSpread", "Spread"}}},
    SectionEntry{"REVERSE", 2, 2.0f, {{"reverseMix", "Mix"}, {"reverseLength", "Length"}}},
    SectionEntry{"DELAY",
                 2,
                 3.0f,
                 {{"delayMix", "Mix"}, {"delayTime", "Time"}, {"delayFeedback", "Feedback"}}}
        .withChoiceBox("delayType"),
    SectionEntry{"REVERB", 2, 2.0f, {{"reverbMix", "Mix"}, {"reverbSize", "Size"}}},
    SectionEntry{"LO-FI", 2, 2.0f, {{"lofi", "Lo-Fi"}, {"lofiNoise", "Noise"}}}.withHighlight(),
};

// Left to right along the performance strip.
inline constexpr ModuleEntry performanceModules[] = {
    ModuleEntry{"STUTTER",
                "stutterOn",
                4.6f,
                {{"stutterSteps", "Steps"}, {"stutterDepth", "Depth"}, {"stutterSmooth", "Smooth"}}}
        .withChoiceBox("stutterRate", ChoicePlace::header)
        .withStepRow({"step", "stutterSteps", "stutterTails", 190}),
    ModuleEntry{"REPEAT", "repeatOn", 1.6f, {{"repeatDrop", "Drop"}}}.withChoiceBox(
        "repeatLength", ChoicePlace::aboveKnobs),
    ModuleEntry{"TAPE STOP", "tapeOn", 2.05f, {{"tapeTime", "Time"}}},
    ModuleEntry{"FREEZE", "freezeOn", 1.95f, {{"freezeSize", "Size"}, {"freezeMix", "Mix"}}},
    ModuleEntry{"DIVE", "diveOn", 1.95f, {{"diveAmount", "Amount"}, {"diveTime", "Time"}}},
};

inline constexpr std::size_t sectionCount = std::size(knobSections);
inline constexpr std::size_t moduleCount = std::size(performanceModules);

constexpr int rowCount()
{
    int rows = 0;
    for (const auto& section : knobSections)
        rows = section.row + 1 > rows ? section.row + 1 : rows;
    return rows;
}

// The tables against the parameter table: every ID names a parameter of the kind its control
// drives, and every parameter has exactly one control.
namespace checks
{
using morthwick::ParameterKind;

constexpr bool hasKind(const char* id, ParameterKind kind)
{
    const int index = morthwick::findParameter(id);
    return index >= 0 && morthwick::kParameters[static_cast<std::size_t>(index)].kind == kind;
}

// A knob drives a continuous value or a whole number.
constexpr bool drivesAKnob(const char* id)
{
    return hasKind(id, ParameterKind::Float) || hasKind(id, ParameterKind::Integer);
}

// The ID of the parameter that cell `step` of a step row drives.
struct StepId
{
    char text[32]{};
};
constexpr StepId stepId(const StepRowEntry& row, int step)
{
    StepId id;
    morthwick::parameter_rows::writeLabel(id.text, row.stepParamPrefix, step);
    return id;
}

// Cell `step` drives a switch that sets bit `step` of the pattern.
constexpr bool drivesItsStep(const StepRowEntry& row, int step)
{
    const int index = morthwick::findParameter(stepId(row, step).text);
    if (index < 0)
        return false;
    const auto& parameter = morthwick::kParameters[static_cast<std::size_t>(index)];
    return parameter.kind == ParameterKind::Switch && parameter.field.stepBit == step;
}

constexpr bool knobsAndChoiceHaveTheirKinds(const KnobList& knobs, const char* choiceParamID)
{
    for (const auto& knob : knobs)
        if (!drivesAKnob(knob.paramID))
            return false;
    return choiceParamID == nullptr || hasKind(choiceParamID, ParameterKind::Choice);
}

constexpr bool idsHaveTheirKinds()
{
    for (const auto& section : knobSections)
        if (!knobsAndChoiceHaveTheirKinds(section.knobs, section.choiceParamID))
            return false;
    for (const auto& module : performanceModules)
    {
        if (!hasKind(module.powerParamID, ParameterKind::Switch) ||
            !knobsAndChoiceHaveTheirKinds(module.knobs, module.choiceParamID))
            return false;
        const auto& row = module.stepRow;
        if (row.present())
        {
            if (!hasKind(row.tailsParamID, ParameterKind::Switch) ||
                !hasKind(row.stepCountParamID, ParameterKind::Integer))
                return false;
            for (int step = 0; step < stepCount; ++step)
                if (!drivesItsStep(row, step))
                    return false;
        }
    }
    return true;
}

// How many controls drive the parameter `id`.
constexpr int controlsOf(const char* id)
{
    int count = 0;
    const auto counts = [&](const char* controlled)
    {
        if (controlled != nullptr && morthwick::sameId(controlled, id))
            ++count;
    };
    for (const auto& section : knobSections)
    {
        for (const auto& knob : section.knobs)
            counts(knob.paramID);
        counts(section.choiceParamID);
    }
    for (const auto& module : performanceModules)
    {
        counts(module.powerParamID);
        for (const auto& knob : module.knobs)
            counts(knob.paramID);
        counts(module.choiceParamID);
        if (module.stepRow.present())
        {
            counts(module.stepRow.tailsParamID);
            for (int step = 0; step < stepCount; ++step)
                counts(stepId(module.stepRow, step).text);
        }
    }
    return count;
}

constexpr bool everyParameterHasOneControl()
{
    for (const auto& parameter : morthwick::kParameters)
        if (controlsOf(parameter.id) != 1)
            return false;
    return true;
}

static_assert(idsHaveTheirKinds(), "an ID of the window's tables is not a parameter of its kind");
static_assert(everyParameterHasOneControl(), "a parameter has no control or more than one");
} // namespace checks

} // namespace EditorTable
