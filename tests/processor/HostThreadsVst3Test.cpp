// Hosts the built VST3 bundle through the VST3 interfaces themselves, with a component handler of
// the test's own, to see from which thread each restart request comes and what a host reads when
// it handles one. The host modelled here learns values only from the plug-in's edits, from its
// output parameter changes and by reading every value again when asked to; what it reads there
// it hands back to the plug-in with the next audio cycle, as Linux hosts do. Its "message loop"
// is the test pumping the requests recorded so far, so the test decides the order of program
// changes, re-reads and audio. Every call comes from the test's thread, which the plug-in does
// not count as its message thread (without an editor it runs one of its own).

#include "HostPlugin.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
namespace vst = Steinberg::Vst;

constexpr int blockSize = 256;
constexpr int ownParameterCount = 64;
constexpr int hellhound = 6;

// One queue of a parameter's changes within a block; the host and the plug-in use one point each.
class ValueQueue final : public vst::IParamValueQueue
{
public:
    explicit ValueQueue(vst::ParamID id) : paramID(id) {}
    virtual ~ValueQueue() = default;

    vst::ParamID PLUGIN_API getParameterId() override { return paramID; }
    int32 PLUGIN_API getPointCount() override { return int32(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        offset = points[size_t(index)].first;
        value = points[size_t(index)].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32 offset, vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back(offset, value);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    vst::ParamValue lastValue() const { return points.back().second; }

private:
    vst::ParamID paramID;
    std::vector<std::pair<int32, vst::ParamValue>> points;
};

class ParameterChangeList final : public vst::IParameterChanges
{
public:
    virtual ~ParameterChangeList() = default;

    int32 PLUGIN_API getParameterCount() override { return int32(queues.size()); }
    vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[size_t(index)] : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData(const vst::ParamID& id,
                                                       int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].getParameterId() == id)
            {
                index = int32(i);
                return &queues[i];
            }
        index = getParameterCount();
        queues.emplace_back(id);
        return &queues.back();
    }

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    void clear() { queues.clear(); }
    std::vector<ValueQueue> queues;
};

// The host's objects live as long as the test that made them, so counting references has nothing
// to do; each answers a query for its own interface.
template <typename Interface> class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Interface::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The host's name for the plug-in; the connected component and controller need nothing more.
class HostApplication final : public HostObject<vst::IHostApplication>
{
public:
    virtual ~HostApplication() = default;

    tresult PLUGIN_API getName(vst::String128 name) override
    {
        const char16_t text[] = u"Morthwick test host";
        std::copy(std::begin(text), std::end(text), name);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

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

using Values = std::map<vst::ParamID, vst::ParamValue>;

// The bundle's library, entered and left as a Linux host does.
struct PluginModule
{
    juce::DynamicLibrary library;
    IPluginFactory* factory = nullptr;

    PluginModule()
    {
        const auto binary =
            juce::File(MORTHWICK_VST3_BUNDLE).getChildFile("Contents/x86_64-linux/Morthwick.so");
        if (!library.open(binary.getFullPathName()))
            return;
        using Entry = bool (*)(void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry>(library.getFunction("ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory>(library.getFunction("GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry(library.getNativeHandle()))
            return;
        factory = getFactory();
    }

    ~PluginModule()
    {
        if (factory != nullptr)
        {
            factory->release();
            if (auto exit = reinterpret_cast<bool (*)()>(library.getFunction("ModuleExit")))
                exit();
        }
    }
};

// One instance: the component and its edit controller, connected, as a host sets them up.
struct Instance
{
    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
    vst::IEditController* controller = nullptr;
    vst::IConnectionPoint* componentConnection = nullptr;
    vst::IConnectionPoint* controllerConnection = nullptr;
    bool processing = false;

    Instance(IPluginFactory& factory, FUnknown* hostContext)
    {
        PClassInfo info{};
        for (int32 i = 0; i < factory.countClasses(); ++i)
            if (factory.getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0)
                break;
        std::memcpy(classID, info.cid, sizeof(TUID));
        if (factory.createInstance(info.cid, vst::IComponent::iid,
                                   reinterpret_cast<void**>(&component)) != kResultOk ||
            component == nullptr)
            return;
        component->initialize(hostContext);
        component->queryInterface(vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));

        TUID controllerID;
        component->getControllerClassId(controllerID);
        factory.createInstance(controllerID, vst::IEditController::iid,
                               reinterpret_cast<void**>(&controller));
        if (controller == nullptr)
            return;
        controller->initialize(hostContext);
        component->queryInterface(vst::IConnectionPoint::iid,
                                  reinterpret_cast<void**>(&componentConnection));
        controller->queryInterface(vst::IConnectionPoint::iid,
                                   reinterpret_cast<void**>(&controllerConnection));
        componentConnection->connect(controllerConnection);
        controllerConnection->connect(componentConnection);

        auto state = owned(new MemoryStream());
        component->getState(state);
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(state);
    }

    ~Instance()
    {
        if (processing)
        {
            processor->setProcessing(false);
            component->setActive(false);
        }
        if (controller != nullptr)
        {
            componentConnection->disconnect(controllerConnection);
            controllerConnection->disconnect(componentConnection);
            controller->setComponentHandler(nullptr);
            controller->terminate();
        }
        if (component != nullptr)
            component->terminate();
        for (FUnknown* object : std::initializer_list<FUnknown*>{
                 controllerConnection, componentConnection, controller, processor, component})
            if (object != nullptr)
                object->release();
    }

    bool isValid() const
    {
        return component != nullptr && processor != nullptr && controller != nullptr &&
               componentConnection != nullptr && controllerConnection != nullptr;
    }

    void startProcessing()
    {
        vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
        processor->setBusArrangements(&stereo, 1, &stereo, 1);
        component->activateBus(vst::kAudio, vst::kInput, 0, true);
        component->activateBus(vst::kAudio, vst::kOutput, 0, true);
        vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, blockSize, 44100.0};
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
        processing = true;
    }

    std::vector<vst::ParamID> ownParameterIDs() const
    {
        std::vector<vst::ParamID> ids;
        vst::ParameterInfo info{};
        for (int32 i = 0; i < ownParameterCount; ++i)
            if (controller->getParameterInfo(i, info) == kResultOk)
                ids.push_back(info.id);
        return ids;
    }

    vst::ParamID programParameterID() const
    {
        vst::ParameterInfo info{};
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
            if (controller->getParameterInfo(i, info) == kResultOk &&
                (info.flags & vst::ParameterInfo::kIsProgramChange) != 0)
                return info.id;
        return vst::kNoParamId;
    }

    TUID classID{};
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
    bool pumpUntilReRead()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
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
        float* channels[] = {left.data(), right.data()};
        vst::AudioBusBuffers inputs{}, outputs{};
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = outputs.channelBuffers32 = channels;

        inputChanges.clear();
        outputChanges.clear();
        for (const auto& [id, value] : toPlugin)
        {
            int32 index = 0, point = 0;
            inputChanges.addParameterData(id, index)->addPoint(0, value, point);
        }
        toPlugin.clear();

        vst::ProcessData data;
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        ASSERT_EQ(plugin->processor->process(data), kResultTrue);

        for (auto& queue : outputChanges.queues)
            if (hostValues.count(queue.getParameterId()) != 0)
                hostValues[queue.getParameterId()] = queue.lastValue();
    }

    // The plug-in's own state, read through a second instance restored from the state it gives.
    Values pluginOwnValues()
    {
        auto state = owned(new MemoryStream());
        EXPECT_EQ(plugin->component->getState(state), kResultOk);
        Instance reader(*module.factory, &hostApplication);
        EXPECT_TRUE(reader.isValid());
        Values values;
        if (!reader.isValid())
            return values;
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        reader.component->setState(state);
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        reader.controller->setComponentState(state);
        for (auto id : ids)
            values[id] = reader.controller->getParamNormalized(id);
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
