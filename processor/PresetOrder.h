#pragma once

// The order of the user presets in the list: by name without the extension, in the framework's
// natural order with case ignored (compareUserPresetFiles), with each name taken apart once
// rather than at every comparison, so that a folder of many presets whose names share a long
// beginning sorts in a few milliseconds.

#include <juce_core/juce_core.h>

#include <vector>

namespace morthwick
{
// A name as the comparison reads it: its characters upper-cased (the comparison treats two
// characters that differ only in case as the same), ending in a zero.
struct PresetSortKey
{
    std::vector<juce::juce_wchar> characters;
};

PresetSortKey presetSortKey(const juce::String& name);

// Less than, equal to or greater than zero as juce::String::compareNatural gives for the two
// names with case ignored; the beginning both share is passed over at the cost of comparing it.
int comparePresetSortKeys(const PresetSortKey& a, const PresetSortKey& b);

// Sorts as compareUserPresetFiles orders them; files whose names compare equal keep their
// order.
void sortPresetFiles(juce::Array<juce::File>& files);
} // namespace morthwick
