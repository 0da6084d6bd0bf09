#pragma once

// Reads and sets the processor's parameters in their plain units, as the tests compare them with
// what the window's controls show.

#include "MorthwickProcessor.h"

#include <gtest/gtest.h>

#include <map>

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

inline std::map<juce::String, float> allPlainValues(MorthwickProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1(ranged->getValue());
    return values;
}
