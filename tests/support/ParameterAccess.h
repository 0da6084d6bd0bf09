#pragma once

// Reading and writing the processor's parameters in plain units, and a snapshot of its whole
// state, as the processor's and the window's tests use them.

#include "MorthwickProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace morthwick::test
{

inline float plainValue(MorthwickProcessor& processor, const juce::String& id)
{
    return processor.parameterState.getRawParameterValue(id)->load();
}

// Sets a parameter the way a host does: normalised, with notification.
inline void setPlainValue(MorthwickProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterState.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float defaultPlainValue(MorthwickProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameterState.getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

inline std::vector<juce::String> parameterIDs(MorthwickProcessor& processor)
{
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ids.push_back(ranged->getParameterID());
    return ids;
}

inline std::map<juce::String, float> allPlainValues(MorthwickProcessor& processor)
{
    std::map<juce::String, float> values;
    for (const auto& id : parameterIDs(processor))
        values[id] = plainValue(processor, id);
    return values;
}

// Everything a whole-state change may touch, to show that a refused one changed none of it.
struct Snapshot
{
    explicit Snapshot(MorthwickProcessor& processor)
        : values(allPlainValues(processor)), program(processor.getCurrentProgram()),
          presetName(processor.getCurrentPresetName()), changeCount(processor.changeCounter.load())
    {
    }
    bool operator==(const Snapshot& other) const
    {
        return values == other.values && program == other.program &&
               presetName == other.presetName && changeCount == other.changeCount;
    }
    std::map<juce::String, float> values;
    int program;
    juce::String presetName;
    int changeCount;
};

} // namespace morthwick::test
