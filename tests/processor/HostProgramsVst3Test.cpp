// Loads the built VST3 bundle as a host would and checks the factory programs and the saved
// state from the host's side.

#include "ExpectedPrograms.h"
#include "HostPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int blockSize = 256;

struct HostProgramsTest : ::testing::Test, morthwick::test::LoadedPlugin
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(load(44100.0, blockSize));
        plugin->prepareToPlay(44100.0, blockSize);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    juce::AudioProcessorParameter* parameter(const juce::String& name)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName(100) == name)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    juce::String valueText(const juce::String& name)
    {
        auto* p = parameter(name);
        return p == nullptr ? juce::String() : p->getCurrentValueAsText();
    }

    // A host hands parameter changes over with the audio; one block lets them land.
    void runOneBlock()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock(buffer, midi);
        letMessagesRun();
    }

    // The plug-in passes changes made on the audio thread to its controller from a timer.
    static void letMessagesRun() { juce::MessageManager::getInstance()->runDispatchLoopUntil(100); }
};
} // namespace

TEST_F(HostProgramsTest, HostListsTheSeventeenPrograms)
{
    const auto& names = morthwick::test::factoryProgramNames;
    ASSERT_EQ(plugin->getNumPrograms(), morthwick::test::factoryProgramCount);
    for (int i = 0; i < morthwick::test::factoryProgramCount; ++i)
        EXPECT_EQ(plugin->getProgramName(i), names[i]) << i;
    EXPECT_EQ(plugin->getCurrentProgram(), 0);
}

TEST_F(HostProgramsTest, ChoosingAProgramChangesTheParameters)
{
    ASSERT_EQ(valueText("Distortion Type"), "Tube");
    ASSERT_EQ(valueText("Filter Type"), "Off");

    plugin->setCurrentProgram(6);
    runOneBlock();

    EXPECT_EQ(plugin->getCurrentProgram(), 6);
    EXPECT_EQ(valueText("Distortion Type"), "Fuzz");
    EXPECT_EQ(valueText("Filter Type"), "Low-pass");
    EXPECT_EQ(valueText("Pitch"), "-14.0 st");
    EXPECT_EQ(valueText("Cutoff"), "4.0 kHz");
    EXPECT_EQ(valueText("Dry/Wet"), "85%");

    plugin->setCurrentProgram(0);
    runOneBlock();
    EXPECT_EQ(valueText("Distortion Type"), "Tube");
    EXPECT_EQ(valueText("Pitch"), "0.0 st");
}

TEST_F(HostProgramsTest, SavedStateRestoresAChangedSetting)
{
    plugin->setCurrentProgram(5);
    runOneBlock();
    auto* growl = parameter("Growl");
    ASSERT_NE(growl, nullptr);
    growl->setValueNotifyingHost(0.65f);
    runOneBlock();
    ASSERT_EQ(valueText("Growl"), "65%");

    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    // The host hands its own change to the plug-in with the next audio cycle, which in a host
    // with its audio running comes before the user picks the next program.
    growl->setValueNotifyingHost(0.1f);
    runOneBlock();
    plugin->setCurrentProgram(12);
    runOneBlock();
    ASSERT_EQ(valueText("Growl"), "0%");

    plugin->setStateInformation(state.getData(), int(state.getSize()));
    runOneBlock();

    EXPECT_EQ(valueText("Growl"), "65%");
    EXPECT_EQ(valueText("Legion"), "90%");
    EXPECT_EQ(plugin->getCurrentProgram(), 5);

    // A second instance restored from the same state sounds the same.
    juce::String error;
    auto other = format.createInstanceFromDescription(*types[0], 44100.0, blockSize, error);
    ASSERT_NE(other, nullptr) << error;
    other->setStateInformation(state.getData(), int(state.getSize()));
    letMessagesRun();
    for (auto* p : other->getParameters())
        if (p->getName(100) == "Growl")
            EXPECT_EQ(p->getCurrentValueAsText(), "65%");
}
