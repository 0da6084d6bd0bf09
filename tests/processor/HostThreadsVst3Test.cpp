// Hosts the built VST3 bundle through the VST3 interfaces themselves, with a component handler of
// the test's own, to see from which thread each restart request comes and what a host reads when
// it handles one. The host modelled here learns values only from the plug-in's edits, from its
// output parameter changes and by reading every value again when asked to; what it reads there
// it hands back to the plug-in with the next audio cycle, as Linux hosts do. Its "message loop"
// is the test pumping the requests recorded so far, so the test decides the order of program
// changes, re-reads and audio. Every call comes from the test's thread, which the plug-in does
// not count as its message thread (without an editor it runs one of its own).

#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

constexpr int hellhound = 6;

// Records every request the plug-in makes of its host, with the thread it came from.
class RecordingHandler final : public HostObject<vst::IComponentHandler>
{
public:
    struct Restart
    {
        std::thread::id thread;
        int32 flags;
    };
    struct Edit
    {
        std::thread::id thread;
        vst::ParamID id;
        vst::ParamValue value;
    };

    virtual ~RecordingHandler() = default;

    tresult PLUGIN_API beginEdit(vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit(vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(vst::ParamID id, vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        edits.push_back({std::this_thread::get_id(), id, value});
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        restarts.push_back({std::this_thread::get_id(), flags});
        return kResultOk;
    }

    std::vector<Restart> takeRestarts()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(restarts, {});
    }
    std::vector<Edit> takeEdits()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(edits, {});
    }
    std::vector<Restart> restartsSoFar()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return restarts;
    }

private:
    std::mutex mutex;
    std::vector<Restart> restarts;
    std::vector<Edit> edits;
};

struct HostThreadsTest : ::testing::Test
{
    PluginModule module;
    HostApplication hostApplication;
    RecordingHandler handler;
    std::unique_ptr<Instance> plugin;
    std::vector<vst::ParamID> ids;
    vst::ParamID programID = vst::kNoParamId;

    // What the host holds for each of the plug-in's parameters, and what it hands to the
    // plug-in with the next audio cycle.
    Values hostValues;
    Values toPlugin;
    ParameterChangeList inputChanges, outputChanges;

    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
        plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
        ASSERT_TRUE(plugin->isValid());
        plugin->controller->setComponentHandler(&handler);
        plugin->startProcessing();
        ids = plugin->ownParameterIDs();
        ASSERT_EQ(ids.size(), size_t(ownParameterCount));
        programID = plugin->programParameterID();
        ASSERT_NE(programID, vst::kNoParamId);
        for (auto id : ids)
            hostValues[id] = plugin->controller->getParamNormalized(id);
        handler.takeRestarts();
        handler.takeEdits();
    }

    void TearDown() override { plugin.reset(); }

    // Handles the plug-in's requests recorded so far, as the host's message loop would: an edit
    // sets the host's value; a request to read the values again reads every one from the
    // controller and hands it back to the plug-in. Returns the number of re-reads handled.
    int pump()
    {
        for (const auto& edit : handler.takeEdits())
            if (hostValues.count(edit.id) != 0)
                hostValues[edit.id] = edit.value;

        int reReads = 0;
        for (const auto& restart : handler.takeRestarts())
        {
            if ((restart.flags & vst::kParamValuesChanged) == 0)
                continue;
            ++reReads;
            for (auto id : ids)
                toPlugin[id] = hostValues[id] = plugin->controller->getParamNormalized(id);
        }
        return reReads;
    }

    // Pumps until a re-read has been handled; a request may come from another thread later on.
    // The watchdog only stops a request that never comes; a slow machine is far quicker.
    bool pumpUntilReRead()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pump() == 0)
        {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // One audio cycle: the host's pending values in, the plug-in's output changes into the
    // host's values.
    void runBlock()
    {
        std::vector<float> left(blockSize), right(blockSize);
        ASSERT_EQ(processStereoBlock(*plugin, left.data(), right.data(), toPlugin, inputChanges,
                                     outputChanges),
                  kResultTrue);
        toPlugin.clear();

        for (auto& queue : outputChanges.queues)
            if (hostValues.count(queue.getParameterId()) != 0)
                hostValues[queue.getParameterId()] = queue.lastValue();
    }

    Values pluginOwnValues()
    {
        const auto values = ownValuesOf(*module.factory, *plugin, ids);
        EXPECT_EQ(values.size(), ids.size()) << "the plug-in's state could not be read back";
        return values;
    }

    void expectHostHolds(const Values& expected, const char* when)
    {
        vst::ParameterInfo info{};
        for (int32 i = 0; i < ownParameterCount; ++i)
        {
            plugin->controller->getParameterInfo(i, info);
            EXPECT_NEAR(hostValues[info.id], expected.at(info.id), 1e-6)
                << when << ": "
                << juce::String(juce::CharPointer_UTF16(
                       reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title)));
        }
    }

    void chooseProgram(int program)
    {
        plugin->controller->setParamNormalized(programID, program / 16.0);
    }

    void expectRestartsOnlyFrom(std::thread::id caller, const char* action)
    {
        // A request sent from one of the plug-in's own threads arrives a little later.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const auto& restart : handler.restartsSoFar())
            EXPECT_EQ(restart.thread, caller)
                << action << ": a restart request (flags " << restart.flags
                << ") came from a thread other than the host's";
    }
};

TEST_F(HostThreadsTest, RestartRequestsComeOnlyFromTheThreadTheHostCalledOn)
{
    const auto caller = std::this_thread::get_id();

    // A program from the host's list: the host hears of the new values on its own thread.
    chooseProgram(hellhound);
    expectRestartsOnlyFrom(caller, "program change");
    bool valuesChanged = false;
    for (const auto& restart : handler.takeRestarts())
        valuesChanged |= (restart.flags & vst::kParamValuesChanged) != 0;
    EXPECT_TRUE(valuesChanged) << "the host was never asked to read the program's values";

    // A saved state (with another program than the current one) restored.
    auto state = owned(new MemoryStream());
    ASSERT_EQ(plugin->component->getState(state), kResultOk);
    chooseProgram(2);
    runBlock();
    handler.takeRestarts();
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(plugin->component->setState(state), kResultOk);
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    plugin->controller->setComponentState(state);
    expectRestartsOnlyFrom(caller, "state restore");
    handler.takeRestarts();

    // A preset file saved at one program and loaded at another.
    auto preset = owned(new MemoryStream());
    ASSERT_TRUE(vst::PresetFile::savePreset(preset, FUID::fromTUID(plugin->classID),
                                            plugin->component, plugin->controller));
    chooseProgram(9);
    runBlock();
    handler.takeRestarts();
    preset->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_TRUE(vst::PresetFile::loadPreset(preset, FUID::fromTUID(plugin->classID),
                                            plugin->component, plugin->controller));
    expectRestartsOnlyFrom(caller, "preset load");
}

// The host handles the plug-in's re-read request either before the first audio block after the
// program or after it; either way it ends holding the program, as the plug-in does.
void expectTheProgramSurvivesItsReRead(HostThreadsTest& host, bool blockBeforeTheReRead)
{
    host.chooseProgram(hellhound);
    const auto program = host.pluginOwnValues();
    // The program really moved something the host must learn of.
    ASSERT_NE(program.at(host.ids[1]), host.hostValues.at(host.ids[1])) << "pitch";
    if (blockBeforeTheReRead)
        host.runBlock();

    ASSERT_TRUE(host.pumpUntilReRead());
    host.expectHostHolds(host.pluginOwnValues(), "at the re-read");

    for (int i = 0; i < 4; ++i)
        host.runBlock();
    host.pump();
    const auto after = host.pluginOwnValues();
    host.expectHostHolds(after, "after audio");
    for (auto id : host.ids)
        EXPECT_NEAR(after.at(id), program.at(id), 1e-6) << "the program was lost, id " << id;
}

TEST_F(HostThreadsTest, ProgramThenReReadThenAudioKeepsTheProgram)
{
    expectTheProgramSurvivesItsReRead(*this, false);
}

TEST_F(HostThreadsTest, ProgramThenAudioThenReReadKeepsTheProgram)
{
    expectTheProgramSurvivesItsReRead(*this, true);
}

// A host's edits right after a program end in the plug-in and in the host, and so does the rest
// of the program.
TEST_F(HostThreadsTest, EditsRightAfterAProgramSurviveTheReRead)
{
    chooseProgram(hellhound);
    // Layout rows: pitch, growl, distortion type (the program's "Fuzz"), cutoff.
    const vst::ParamID pitch = ids[1], growl = ids[7], distType = ids[11], cutoff = ids[14];
    for (const auto& [id, value] :
         std::vector<std::pair<vst::ParamID, double>>{{pitch, 0.75}, {growl, 0.25}, {cutoff, 0.5}})
    {
        plugin->controller->setParamNormalized(id, value);
        toPlugin[id] = hostValues[id] = value;
    }
    ASSERT_TRUE(pumpUntilReRead());
    runBlock();
    pump();

    const auto saved = pluginOwnValues();
    expectHostHolds(saved, "after the edits");
    EXPECT_NEAR(saved.at(pitch), 0.75, 1e-6);
    EXPECT_NEAR(saved.at(growl), 0.25, 1e-6);
    EXPECT_NEAR(saved.at(cutoff), 0.5, 1e-6);
    EXPECT_NEAR(saved.at(distType), 0.25, 1e-6);
}
} // namespace
