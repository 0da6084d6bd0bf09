/*
 * Maps each file's path key to its position in the list last passed to rebuild, so a lookup costs
 * one hash instead of a scan.
 */
#include "window/PresetFileIndex.h"

void PresetFileIndex::rebuild(const juce::Array<juce::File>& files)
{
    places.clear();
    places.reserve(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i)
        places.emplace(keyOf(files.getReference(i)), i);
}

int PresetFileIndex::indexOf(const juce::File& file) const
{
    const auto found = places.find(keyOf(file));
    return found != places.end() ? found->second : -1;
}

juce::String PresetFileIndex::keyOf(const juce::File& file)
{
    const auto& path = file.getFullPathName();
    return juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase();
}
