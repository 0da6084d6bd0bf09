/*
 * Checks the factory programs through MorthwickProcessor and the host listener interface. It
 * covers host-visible names and order, and whether each stored pair is a legal voice-chain value.
 * Choosing a program must reset the voice-chain parameters to defaults, then apply its pairs,
 * leaving inputDb and performance parameters alone. Out-of-range indices must change nothing. Each
 * valid choice must raise changeCounter once and send a fixed count of parameter notifications.
 */
#include "FactoryPrograms.h"
#include "ExpectedPrograms.h"
#include "MorthwickProcessor.h"
#include "ParameterAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace morthwick::test;

namespace
{
// A plain value survives normalising only to within float rounding of its range.
float tolerance(MorthwickProcessor& processor, const juce::String& id)
{
    const auto& range = processor.parameterState.getParameter(id)->getNormalisableRange();
    // A range of 0 to 20000 gives a tolerance of 0.2.
    return 1.0e-5f * (range.end - range.start);
}

bool isVoiceChainParameter(const juce::String& id)
{
    // inputDb counts as voice chain here, so the tests exclude it separately.
    return !MorthwickProcessor::isPerformanceParameter(id);
}

struct HostNotifications : juce::AudioProcessorListener
{
    int parameterChanges = 0;
    int programChanges = 0;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++parameterChanges;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only notifications flagged as program changes count, so the tests can require that none
        // arrive.
        if (details.programChanged)
            ++programChanges;
    }
};
} // namespace

TEST(FactoryPrograms, HostSeesSeventeenNamedProgramsInOrder)
{
    MorthwickProcessor processor;
    const auto& expected = factoryProgramNames;

    ASSERT_EQ(processor.getNumPrograms(), factoryProgramCount);
    for (int i = 0; i < factoryProgramCount; ++i)
        EXPECT_EQ(processor.getProgramName(i), expected[i]) << i;
    // Index 17, one past the table, and -1 both give an empty name.
    EXPECT_EQ(processor.getProgramName(17), juce::String());
    EXPECT_EQ(processor.getProgramName(-1), juce::String());
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getCurrentPresetName(), "Init (Clean)");
}

// A misspelt ID or a value off its grid would be skipped or moved silently when applied.
TEST(FactoryPrograms, EveryPairNamesALegalVoiceChainValue)
{
    MorthwickProcessor processor;
    size_t pairs = 0;
    for (const auto& program : getFactoryPrograms())
    {
        std::set<juce::String> seen;
        for (const auto& pair : program.values)
        {
            ++pairs;
            const juce::String id(pair.paramID);
            auto* parameter = processor.parameterState.getParameter(id);
            ASSERT_NE(parameter, nullptr) << program.name << ": " << id;
            EXPECT_TRUE(isVoiceChainParameter(id)) << program.name << ": " << id;
            EXPECT_NE(id, "inputDb") << program.name;
            EXPECT_TRUE(seen.insert(id).second) << program.name << " lists " << id << " twice";
            const auto& range = parameter->getNormalisableRange();
            // Holds only for a value inside the range and on its step grid.
            EXPECT_EQ(range.snapToLegalValue(pair.value), pair.value) << program.name << ": " << id;
        }
    }
    // The total over all programs, so it changes when any program gains or loses a pair.
    EXPECT_EQ(pairs, 247u);
}

TEST(FactoryPrograms, HellhoundKeepsInputGainAndPerformanceSetup)
{
    MorthwickProcessor processor;
    // Some values must survive the switch, being input or performance values; the voice-chain ones
    // the program does not list must fall back to 0.
    setPlainValue(processor, "inputDb", 6.0f);
    setPlainValue(processor, "stutterOn", 1.0f);
    setPlainValue(processor, "step0", 1.0f);
    setPlainValue(processor, "tapeTime", 2.5f);
    setPlainValue(processor, "layerLevel", 0.7f);
    setPlainValue(processor, "delayMix", 0.5f);
    setPlainValue(processor, "wobble", 0.3f);
    setPlainValue(processor, "outputDb", 9.0f);
    const int counterBefore = processor.changeCounter.load();

    processor.setCurrentProgram(6);

    EXPECT_FLOAT_EQ(plainValue(processor, "inputDb"), 6.0f);
    EXPECT_EQ(plainValue(processor, "stutterOn"), 1.0f);
    EXPECT_EQ(plainValue(processor, "step0"), 1.0f);
    EXPECT_NEAR(plainValue(processor, "tapeTime"), 2.5f, 1.0e-4f);

    EXPECT_EQ(plainValue(processor, "distType"), 1.0f);
    EXPECT_NEAR(plainValue(processor, "cutoff"), 4000.0f, 0.05f);
    EXPECT_NEAR(plainValue(processor, "mix"), 0.85f, 1.0e-6f);
    EXPECT_NEAR(plainValue(processor, "pitch"), -14.0f, 1.0e-4f);
    EXPECT_NEAR(plainValue(processor, "outputDb"), -5.0f, 1.0e-4f);

    EXPECT_EQ(plainValue(processor, "layerLevel"), 0.0f);
    EXPECT_EQ(plainValue(processor, "delayMix"), 0.0f);
    EXPECT_EQ(plainValue(processor, "wobble"), 0.0f);

    EXPECT_EQ(processor.getCurrentPresetName(), "Hellhound");
    EXPECT_EQ(processor.getCurrentProgram(), 6);
    // One program choice raises the counter exactly once.
    EXPECT_EQ(processor.changeCounter.load(), counterBefore + 1);
}

// Each program over a state where every voice-chain parameter is away from its default.
TEST(FactoryPrograms, EachProgramIsItsPairsOnTopOfTheDefaults)
{
    MorthwickProcessor processor;
    const auto ids = parameterIDs(processor);

    for (int index = 0; index < processor.getNumPrograms(); ++index)
    {
        for (const auto& id : ids)
        {
            auto* parameter = processor.parameterState.getParameter(id);
            // Puts every parameter on the far side of its default, so a reset shows: a default
            // above 0.5 gets 0.1, otherwise 0.9.
            parameter->setValueNotifyingHost(parameter->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
        }
        const auto before = allPlainValues(processor);

        processor.setCurrentProgram(index);

        const auto& program = getFactoryPrograms()[size_t(index)];
        std::map<juce::String, float> listed;
        for (const auto& pair : program.values)
            listed[pair.paramID] = pair.value;

        for (const auto& id : ids)
        {
            const auto actual = plainValue(processor, id);
            // Each switch must leave these at the values they held before.
            if (id == "inputDb" || MorthwickProcessor::isPerformanceParameter(id))
            {
                EXPECT_EQ(actual, before.at(id)) << program.name << ": " << id;
            }
            else if (listed.count(id) != 0)
            {
                EXPECT_NEAR(actual, listed[id], tolerance(processor, id))
                    << program.name << ": " << id;
            }
            else
            {
                EXPECT_NEAR(actual, defaultPlainValue(processor, id), tolerance(processor, id))
                    << program.name << ": " << id;
            }
        }
        EXPECT_EQ(processor.getCurrentProgram(), index);
        EXPECT_EQ(processor.getCurrentPresetName(), program.name);
    }
}

TEST(FactoryPrograms, InitAfterAnotherProgramRestoresVoiceChainDefaults)
{
    MorthwickProcessor processor;
    setPlainValue(processor, "inputDb", -3.0f);
    processor.setCurrentProgram(1);
    ASSERT_NEAR(plainValue(processor, "outputDb"), -5.5f, 1.0e-4f);

    processor.setCurrentProgram(0);

    for (const auto& id : parameterIDs(processor))
    {
        if (isVoiceChainParameter(id) && id != "inputDb")
        {
            EXPECT_NEAR(plainValue(processor, id), defaultPlainValue(processor, id),
                        tolerance(processor, id))
                << id;
        }
    }
    EXPECT_EQ(plainValue(processor, "outputDb"), 0.0f);
    EXPECT_FLOAT_EQ(plainValue(processor, "inputDb"), -3.0f);
    EXPECT_EQ(processor.getCurrentPresetName(), "Init (Clean)");
}

TEST(FactoryPrograms, IndexOutsideTheTableChangesNothing)
{
    MorthwickProcessor processor;
    processor.setCurrentProgram(4);
    setPlainValue(processor, "pitch", 3.0f);
    const auto before = allPlainValues(processor);
    const int counterBefore = processor.changeCounter.load();
    HostNotifications host;
    processor.addListener(&host);

    // Index 17 is one past the last program; none of these may notify the host.
    for (int index : {17, -1, 1000})
        processor.setCurrentProgram(index);

    processor.removeListener(&host);
    EXPECT_EQ(allPlainValues(processor), before);
    EXPECT_EQ(processor.getCurrentProgram(), 4);
    EXPECT_EQ(processor.getCurrentPresetName(), "Morthwick");
    EXPECT_EQ(processor.changeCounter.load(), counterBefore);
    EXPECT_EQ(host.parameterChanges, 0);
    EXPECT_EQ(host.programChanges, 0);
}

// Every reset and every pair reaches the host, even when the value does not move, and nothing
// else: a display update would have the VST3 wrapper ask the host to read every value again.
TEST(FactoryPrograms, ChoosingTheSameProgramTwiceNotifiesTwice)
{
    MorthwickProcessor processor;
    const int counterBefore = processor.changeCounter.load();
    HostNotifications host;
    processor.addListener(&host);

    processor.setCurrentProgram(6);
    const int firstTime = host.parameterChanges;
    // The second choice moves no value but must notify again.
    processor.setCurrentProgram(6);

    processor.removeListener(&host);
    // The fixed 30 plus one notification for each pair that program lists.
    const int expectedPerChoice = 30 + int(getFactoryPrograms()[6].values.size());
    EXPECT_EQ(firstTime, expectedPerChoice);
    EXPECT_EQ(host.parameterChanges, 2 * expectedPerChoice);
    EXPECT_EQ(host.programChanges, 0);
    EXPECT_EQ(processor.changeCounter.load(), counterBefore + 2);
}
