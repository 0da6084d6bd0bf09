#include "MorthwickProcessor.h"

// Placeholder host state until save and restore are filled in.
void MorthwickProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void MorthwickProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    juce::ignoreUnused(data, sizeInBytes);
}
