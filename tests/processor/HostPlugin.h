#pragma once

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host does, and reads what the
// host holds of it.

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace morthwick::test
{

// The plug-in's own parameters, which come first in the host's list.
inline constexpr int ownParameterCount = morthwick::kParameterCount;

// The normalised value of each of them, as the host holds it, in layout order.
inline std::vector<float> hostValues(juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    const auto& parameters = instance.getParameters();
    for (int i = 0; i < ownParameterCount; ++i)
        values.push_back(parameters[i]->getValue());
    return values;
}

struct LoadedPlugin
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void load(double sampleRate, int blockSize)
    {
        const juce::File bundle(MORTHWICK_VST3_BUNDLE);
        ASSERT_TRUE(bundle.isDirectory()) << bundle.getFullPathName();
        format.findAllTypesForFile(types, bundle.getFullPathName());
        ASSERT_EQ(types.size(), 1);
        juce::String error;
        plugin = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
        ASSERT_NE(plugin, nullptr) << error;
    }
};

} // namespace morthwick::test
