#pragma once

// Value texts of the float parameters. The unit decides the format: "st", "Hz", "dB", "s",
// "ms", and any other unit (in practice none) shows a 0..1 fraction as a percentage.

#include <juce_core/juce_core.h>

#include <cstdint>

// Steps that are on in a fresh layout: bits 3, 7, 10, 11, 14 and 15.
constexpr uint16_t defaultStepMask = 0xCC88;

juce::String valueToText(float value, const juce::String& unit);
float textToValue(const juce::String& text, const juce::String& unit);
