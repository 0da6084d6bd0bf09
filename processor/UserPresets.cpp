#include "MorthwickProcessor.h"

// Placeholder user preset functions until the preset files are filled in.
juce::File MorthwickProcessor::getUserPresetFolder()
{
    return {};
}

juce::File MorthwickProcessor::getUserPresetFile(const juce::String& name)
{
    juce::ignoreUnused(name);
    return {};
}

juce::Array<juce::File> MorthwickProcessor::findUserPresets()
{
    return {};
}

bool MorthwickProcessor::compareUserPresetFiles(const juce::File& a, const juce::File& b)
{
    juce::ignoreUnused(a, b);
    return false;
}

bool MorthwickProcessor::saveUserPreset(const juce::String& name)
{
    juce::ignoreUnused(name);
    return false;
}

bool MorthwickProcessor::loadUserPreset(const juce::File& file)
{
    juce::ignoreUnused(file);
    return false;
}
