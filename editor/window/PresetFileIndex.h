#pragma once

// Where each listed user preset file stands in the preset box's list, found without going
// through the list: with thousands of presets the refresh after every step looks a file up.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <unordered_map>

class PresetFileIndex
{
public:
    // Takes the places of files, replacing those taken before.
    void rebuild(const juce::Array<juce::File>& files);

    // The place of the first listed file equal to file (as juce::File compares them), or -1.
    int indexOf(const juce::File& file) const;

private:
    struct Hash
    {
        size_t operator()(const juce::String& path) const { return size_t(path.hashCode64()); }
    };

    // A path as juce::File compares it: without regard to case where file names are so.
    static juce::String keyOf(const juce::File& file);

    std::unordered_map<juce::String, int, Hash> places;
};
