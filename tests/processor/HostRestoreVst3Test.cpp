// Loads the built VST3 bundle through JUCE's own VST3 hosting and restores states the way a strict
// validator does, and checks what the host reads after a program change once it has handled the
// plug-in's request to read every value again. The calls come from this test's thread, which the
// plug-in does not count as its message thread (without an editor it runs one of its own).

#include "HostPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 256;
using morthwick::test::hostValues;
using morthwick::test::ownParameterCount;
constexpr int hellhound = 6;

// How far a host's value may sit from the plug-in's: the pitch-like controls hold a 0.1 st grid,
// so a value the host wrote between two steps reads back as the nearest step after a restore.
// Everything else must read back as it was.
float allowedDifference(const juce::AudioProcessorParameter& parameter)
{
    static const std::map<juce::String, float> semitoneRanges{
        {"Pitch", 48.0f},         {"Formant", 24.0f},     {"Layer Pitch", 48.0f},
        {"Layer Formant", 24.0f}, {"Repeat Drop", 24.0f}, {"Dive Amount", 48.0f}};
    const auto found = semitoneRanges.find(parameter.getName(100));
    return found == semitoneRanges.end() ? 1e-6f : 0.05f / found->second + 1e-6f;
}

struct HostRestoreTest : ::testing::Test, morthwick::test::LoadedPlugin
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(load(44100.0, blockSize));
        plugin->prepareToPlay(44100.0, blockSize);
        pump(200);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    static void pump(int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    }

    void runBlocks(int count)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            plugin->processBlock(buffer, midi);
            pump(5);
        }
    }

    // The plug-in's own values, read through a second instance restored from its state.
    std::vector<float> pluginOwnValues()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        juce::String error;
        auto reader = format.createInstanceFromDescription(*types[0], 44100.0, blockSize, error);
        EXPECT_NE(reader, nullptr) << error;
        if (reader == nullptr)
            return {};
        reader->setStateInformation(state.getData(), int(state.getSize()));
        return hostValues(*reader);
    }

    void expectEqualValues(const std::vector<float>& expected, const std::vector<float>& actual,
                           const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        const auto& parameters = plugin->getParameters();
        for (int i = 0; i < ownParameterCount; ++i)
            EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], allowedDifference(*parameters[i]))
                << what << ": " << parameters[i]->getName(100);
    }

    // Each of the plug-in's parameters set to a random normalised value, in a random order.
    void writeRandomValues(std::mt19937& random)
    {
        std::vector<int> order(ownParameterCount);
        for (int i = 0; i < ownParameterCount; ++i)
            order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const auto& parameters = plugin->getParameters();
        for (const int i : order)
            parameters[i]->setValueNotifyingHost(unit(random));
    }
};

// Counts the host's handling of the plug-in's restart requests and keeps what the host held then.
struct ReReadWatcher : juce::AudioProcessorListener
{
    explicit ReReadWatcher(juce::AudioPluginInstance& instanceToWatch) : instance(instanceToWatch)
    {
        instance.addListener(this);
    }
    ~ReReadWatcher() override { instance.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override
    {
        ++reReads;
        valuesAtReRead = hostValues(instance);
    }

    juce::AudioPluginInstance& instance;
    int reReads = 0;
    std::vector<float> valuesAtReRead;
};
} // namespace

TEST_F(HostRestoreTest, RandomisedRestorationReadsBackWhatTheFirstWritesLeft)
{
    for (const unsigned seed : {1u, 2u, 3u, 20261216u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);

        writeRandomValues(random);
        pump(20);
        const auto afterFirstWrites = hostValues(*plugin);
        // A switch reads back as exactly off or on, whatever was written.
        const auto& parameters = plugin->getParameters();
        for (int i = 0; i < ownParameterCount; ++i)
            if (parameters[i]->getNumSteps() == 2)
                EXPECT_TRUE(afterFirstWrites[size_t(i)] == 0.0f ||
                            afterFirstWrites[size_t(i)] == 1.0f)
                    << parameters[i]->getName(100) << " reads " << afterFirstWrites[size_t(i)];

        juce::MemoryBlock saved;
        plugin->getStateInformation(saved);

        writeRandomValues(random);
        pump(20);
        plugin->setStateInformation(saved.getData(), int(saved.getSize()));
        pump(100);

        expectEqualValues(afterFirstWrites, hostValues(*plugin), "host's value after the restore");
        expectEqualValues(afterFirstWrites, pluginOwnValues(), "plug-in's value after the restore");
    }
}

TEST_F(HostRestoreTest, AfterAProgramTheHostReReadsThePluginsValues)
{
    ReReadWatcher watcher(*plugin);
    plugin->setCurrentProgram(hellhound);
    // Waited for, however long a busy machine takes to run the messages, up to a limit far
    // beyond that, past which the request is taken never to come.
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000u;
    while (watcher.reReads == 0 && juce::Time::getMillisecondCounter() < giveUp)
        pump(10);
    ASSERT_GT(watcher.reReads, 0) << "the host was never asked to read the values again";

    const auto program = pluginOwnValues();
    expectEqualValues(program, watcher.valuesAtReRead, "at the re-read");

    runBlocks(4);
    pump(100);
    expectEqualValues(program, hostValues(*plugin), "after audio");
    expectEqualValues(program, pluginOwnValues(), "the plug-in after audio");
}
