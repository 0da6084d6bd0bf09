#pragma once

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host does.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace morthwick::test
{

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
