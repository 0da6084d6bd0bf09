#pragma once

// Value texts of the float parameters. The unit decides the format: "st", "Hz", "dB", "s",
// "ms", and any other unit (in practice none) shows a 0..1 fraction as a percentage.

#include <juce_core/juce_core.h>

juce::String valueToText(float value, const juce::String& unit);
float textToValue(const juce::String& text, const juce::String& unit);
