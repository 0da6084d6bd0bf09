// Loads the built VST3 bundle as a host would and reopens a saved session the ways hosts do:
// the program parameter, every saved value and the state blob, in the orders hosts use. The
// calls come from this test's thread, which the plug-in does not count as its message thread
// (without an open editor it runs a message loop of its own), as with a real Linux host.

#include "HostPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 256;
using morthwick::test::hostValues;
using morthwick::test::ownParameterCount;
constexpr int hellhound = 6;

using PluginValues = std::map<juce::String, double>;

// What a host saved with its project: the value of each of the plug-in's parameters as the host
// knows it, and the host's state block for the plug-in.
struct SavedSession
{
    std::vector<float> hostValues;
    juce::MemoryBlock state;
};

enum class ReopenOrder
{
    programThenValuesThenState,
    stateThenProgram,
    valuesOnly,
};

const char* describe(ReopenOrder order)
{
    switch (order)
    {
    case ReopenOrder::programThenValuesThenState:
        return "program, then values, then state";
    case ReopenOrder::stateThenProgram:
        return "state, then program";
    case ReopenOrder::valuesOnly:
        return "values only";
    }
    return "";
}

struct HostSessionTest : ::testing::Test, morthwick::test::LoadedPlugin
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(load(44100.0, blockSize));
        plugin->prepareToPlay(44100.0, blockSize);
    }

    void TearDown() override
    {
        for (auto* instance : {plugin.get(), reopened.get()})
            if (instance != nullptr)
                instance->releaseResources();
        reopened.reset();
        plugin.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> createSecondInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], 44100.0, blockSize, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay(44100.0, blockSize);
        return instance;
    }

    static juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& instance,
                                                    const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName(100) == name)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    // Sets a parameter from a text, as a host's generic control does.
    static void setByText(juce::AudioPluginInstance& instance, const juce::String& name,
                          const juce::String& text)
    {
        if (auto* p = parameter(instance, name))
            p->setValueNotifyingHost(p->getValueForText(text));
    }

    // Audio cycles with the host's message loop running between them: parameter changes travel
    // both ways with the audio, and the plug-in's restart requests arrive through messages.
    static void runBlocks(juce::AudioPluginInstance& instance, int count)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            instance.processBlock(buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }

    // The values the plug-in itself holds, read out of the state it gives the host: plain
    // values by parameter ID, plus the program number.
    static PluginValues pluginValues(juce::AudioPluginInstance& instance)
    {
        PluginValues values;
        juce::MemoryBlock hostState;
        instance.getStateInformation(hostState);
        const auto head =
            juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize()));
        if (head == nullptr || head->getChildByName("IComponent") == nullptr)
        {
            ADD_FAILURE() << "the host state holds no component state";
            return values;
        }
        juce::MemoryBlock component;
        component.fromBase64Encoding(head->getChildByName("IComponent")->getAllSubText());
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(component.getData(), int(component.getSize()));
        if (xml == nullptr)
        {
            ADD_FAILURE() << "the component state is not the plug-in's XML";
            return values;
        }
        for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
            values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");
        values["(program)"] = xml->getIntAttribute("program", -1);
        return values;
    }

    static void expectSameValues(const PluginValues& expected, const PluginValues& actual,
                                 const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (const auto& [id, value] : expected)
        {
            const auto found = actual.find(id);
            ASSERT_NE(found, actual.end()) << what << ": " << id;
            EXPECT_NEAR(found->second, value, 1e-4 * std::max(1.0, std::abs(value)))
                << what << ": " << id;
        }
    }

    static void expectSameHostValues(const std::vector<float>& expected,
                                     juce::AudioPluginInstance& instance, const char* what)
    {
        const auto actual = hostValues(instance);
        const auto& parameters = instance.getParameters();
        for (int i = 0; i < ownParameterCount; ++i)
            EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], 1e-6f)
                << what << ": " << parameters[i]->getName(100);
    }

    // The session of the report: "Hellhound" chosen from the host's list, then Pitch and
    // Reverb Mix set; Cutoff goes back to its default, which the program had moved, and one
    // performance setting is changed as well.
    SavedSession makeSession()
    {
        plugin->setCurrentProgram(hellhound);
        runBlocks(*plugin, 4);
        setByText(*plugin, "Pitch", "+7.0 st");
        setByText(*plugin, "Reverb Mix", "60%");
        setByText(*plugin, "Cutoff", "2000 Hz");
        setByText(*plugin, "Stutter Steps", "5");
        runBlocks(*plugin, 4);

        SavedSession session;
        session.hostValues = hostValues(*plugin);
        plugin->getStateInformation(session.state);
        return session;
    }

    std::unique_ptr<juce::AudioPluginInstance> reopened;
};

TEST_F(HostSessionTest, TheSavedSessionHoldsWhatWasSet)
{
    makeSession();
    const auto values = pluginValues(*plugin);
    EXPECT_NEAR(values.at("pitch"), 7.0, 1e-4);
    EXPECT_NEAR(values.at("reverbMix"), 0.6, 1e-4);
    EXPECT_NEAR(values.at("cutoff"), 2000.0, 0.5);
    EXPECT_NEAR(values.at("stutterSteps"), 5.0, 1e-6);
    EXPECT_NEAR(values.at("distType"), 1.0, 1e-6);
    EXPECT_NEAR(values.at("mix"), 0.85, 1e-4);
    EXPECT_EQ(int(values.at("(program)")), hellhound);
}

TEST_F(HostSessionTest, ReopenedSessionEndsWithTheSavedState)
{
    const auto session = makeSession();
    const auto saved = pluginValues(*plugin);

    for (const auto order : {ReopenOrder::programThenValuesThenState, ReopenOrder::stateThenProgram,
                             ReopenOrder::valuesOnly})
    {
        SCOPED_TRACE(describe(order));
        reopened = createSecondInstance();
        ASSERT_NE(reopened, nullptr);
        auto& host = *reopened;
        const auto setAllValues = [&]
        {
            const auto& parameters = host.getParameters();
            for (int i = 0; i < ownParameterCount; ++i)
                parameters[i]->setValueNotifyingHost(session.hostValues[size_t(i)]);
        };
        const auto setState = [&]
        { host.setStateInformation(session.state.getData(), int(session.state.getSize())); };

        switch (order)
        {
        case ReopenOrder::programThenValuesThenState:
            host.setCurrentProgram(hellhound);
            setAllValues();
            setState();
            break;
        case ReopenOrder::stateThenProgram:
            setState();
            host.setCurrentProgram(hellhound);
            break;
        case ReopenOrder::valuesOnly:
            setAllValues();
            break;
        }
        runBlocks(host, 6);

        expectSameHostValues(session.hostValues, host, "host's value");
        auto values = pluginValues(host);
        if (order == ReopenOrder::valuesOnly)
            values["(program)"] = saved.at("(program)");
        else
            EXPECT_EQ(host.getCurrentProgram(), hellhound);
        expectSameValues(saved, values, "plug-in's value");

        host.releaseResources();
        reopened.reset();
    }
}

TEST_F(HostSessionTest, ValuesSetRightAfterAProgramChangeStay)
{
    plugin->setCurrentProgram(hellhound);
    setByText(*plugin, "Pitch", "+7.0 st");
    setByText(*plugin, "Reverb Mix", "60%");
    // The default, which the program had just moved away from.
    setByText(*plugin, "Cutoff", "2000 Hz");
    runBlocks(*plugin, 6);

    const auto values = pluginValues(*plugin);
    EXPECT_NEAR(values.at("pitch"), 7.0, 1e-4);
    EXPECT_NEAR(values.at("reverbMix"), 0.6, 1e-4);
    EXPECT_NEAR(values.at("cutoff"), 2000.0, 0.5);
    // What the host did not touch keeps the program's values, on both sides.
    EXPECT_NEAR(values.at("distType"), 1.0, 1e-6);
    EXPECT_NEAR(values.at("growl"), 0.9, 1e-4);

    if (auto* pitch = parameter(*plugin, "Pitch"))
        EXPECT_EQ(pitch->getCurrentValueAsText(), "+7.0 st");
    if (auto* reverbMix = parameter(*plugin, "Reverb Mix"))
        EXPECT_EQ(reverbMix->getCurrentValueAsText(), "60%");
    if (auto* cutoff = parameter(*plugin, "Cutoff"))
        EXPECT_EQ(cutoff->getCurrentValueAsText(), "2.0 kHz");
    if (auto* distType = parameter(*plugin, "Distortion Type"))
        EXPECT_EQ(distType->getCurrentValueAsText(), "Fuzz");
    if (auto* growl = parameter(*plugin, "Growl"))
        EXPECT_EQ(growl->getCurrentValueAsText(), "90%");
}

TEST_F(HostSessionTest, AProgramChosenWhileAudioRunsReachesTheHost)
{
    runBlocks(*plugin, 2);
    plugin->setCurrentProgram(hellhound);
    runBlocks(*plugin, 4);

    const auto values = pluginValues(*plugin);
    EXPECT_NEAR(values.at("pitch"), -14.0, 1e-4);
    EXPECT_NEAR(values.at("cutoff"), 4000.0, 0.5);
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, const char*>>{{"Pitch", "-14.0 st"},
                                                          {"Cutoff", "4.0 kHz"},
                                                          {"Distortion Type", "Fuzz"},
                                                          {"Dry/Wet", "85%"},
                                                          {"Layer Level", "0%"}})
        if (auto* p = parameter(*plugin, name))
            EXPECT_EQ(p->getCurrentValueAsText(), text) << name;
}

TEST_F(HostSessionTest, StutterStepsIsSteppedForTheHost)
{
    auto* steps = parameter(*plugin, "Stutter Steps");
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->isDiscrete());
    EXPECT_EQ(steps->getNumSteps(), 16);
    EXPECT_EQ(steps->getText(0.0f, 16), "1");
    EXPECT_EQ(steps->getText(1.0f, 16), "16");
    EXPECT_NEAR(steps->getDefaultValue(), 1.0f, 1e-6f);

    // The other stepped controls, as the host already saw them.
    for (const auto& [name, count] :
         std::vector<std::pair<const char*, int>>{{"Distortion Type", 5},
                                                  {"Filter Type", 4},
                                                  {"Delay Type", 4},
                                                  {"Stutter Rate", 6},
                                                  {"Repeat Length", 5}})
    {
        auto* p = parameter(*plugin, name);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->isDiscrete()) << name;
        EXPECT_EQ(p->getNumSteps(), count) << name;
    }
}
} // namespace
