#pragma once

// The host side of the VST3 interfaces, for tests that host the built bundle through the
// interfaces themselves rather than through JUCE's hosting: parameter change lists, the host's
// own objects, the bundle's library and one connected instance of the plug-in.

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace morthwick::test::vst3
{
using namespace Steinberg;
namespace vst = Steinberg::Vst;

constexpr int blockSize = 256;
constexpr int ownParameterCount = 64;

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
    explicit HostApplication(std::u16string hostName = u"Morthwick test host")
        : name(std::move(hostName))
    {
    }
    virtual ~HostApplication() = default;

    tresult PLUGIN_API getName(vst::String128 result) override
    {
        const auto length = std::min(name.size(), size_t(127));
        std::copy_n(name.begin(), length, result);
        result[length] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

private:
    std::u16string name;
};

// The host's run loop as a Linux host gives it: event handlers on file descriptors, and timers,
// run by the host's UI thread (here the test's thread, whenever it pumps).
class TestRunLoop final : public HostObject<Linux::IRunLoop>
{
public:
    virtual ~TestRunLoop() = default;

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler,
                                            Linux::FileDescriptor fd) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                      [handler](const auto& h) { return h.handler == handler; }),
                       handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        timers.push_back(handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        timers.erase(std::remove(timers.begin(), timers.end(), handler), timers.end());
        return kResultOk;
    }

    // One turn of the loop: every handler whose descriptor is readable, then every timer.
    void pump()
    {
        std::vector<Handler> ready;
        std::vector<Linux::ITimerHandler*> due;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (const auto& h : handlers)
            {
                pollfd descriptor{h.fd, POLLIN, 0};
                if (::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & POLLIN) != 0)
                    ready.push_back(h);
            }
            due = timers;
        }
        for (const auto& h : ready)
            h.handler->onFDIsSet(h.fd);
        for (auto* timer : due)
            timer->onTimer();
    }

    size_t registeredHandlers()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return handlers.size();
    }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    std::mutex mutex;
    std::vector<Handler> handlers;
    std::vector<Linux::ITimerHandler*> timers;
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

    // The parameter with this title, or kNoParamId.
    vst::ParamID parameterIDOfTitle(const char* title) const
    {
        vst::ParameterInfo info{};
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
            if (controller->getParameterInfo(i, info) == kResultOk &&
                juce::String(juce::CharPointer_UTF16(
                    reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title))) ==
                    title)
                return info.id;
        return vst::kNoParamId;
    }

    TUID classID{};
};

// The plug-in's own values, read through a second instance (of a plain host) restored from the
// state the first one gives: what the plug-in holds, whatever its controller told the host.
inline Values ownValuesOf(IPluginFactory& factory, Instance& plugin,
                          const std::vector<vst::ParamID>& ids)
{
    auto state = owned(new MemoryStream());
    Values values;
    if (plugin.component->getState(state) != kResultOk)
        return values;
    HostApplication readerHost;
    Instance reader(factory, &readerHost);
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

// A host as the plug-in tells hosts apart: by the name it gives, and whether it gives a run loop.
struct HostKind
{
    const char* label;
    std::u16string name;
    bool givesRunLoop;
};

inline void PrintTo(const HostKind& kind, std::ostream* out)
{
    *out << kind.label;
}

// The buses and process data of a block of stereo audio over the caller's two channels, processed
// in place in real-time mode, with the caller's parameter changes in and out. It points into
// itself, so it is neither copied nor moved.
struct StereoBlock
{
    StereoBlock(float* left, float* right, int32 samples, vst::IParameterChanges* toPlugin,
                vst::IParameterChanges* fromPlugin)
        : channels{left, right}
    {
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = outputs.channelBuffers32 = channels;
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = samples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputParameterChanges = toPlugin;
        data.outputParameterChanges = fromPlugin;
    }
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    float* channels[2];
    vst::AudioBusBuffers inputs{}, outputs{};
    vst::ProcessData data;
};

// One block of stereo audio through the plug-in, with `toPlugin` as its input parameter changes
// (one point each, at the block's start) and its output changes collected in `fromPlugin`.
inline tresult processStereoBlock(Instance& plugin, float* left, float* right,
                                  const Values& toPlugin, ParameterChangeList& inputChanges,
                                  ParameterChangeList& fromPlugin)
{
    inputChanges.clear();
    fromPlugin.clear();
    for (const auto& [id, value] : toPlugin)
    {
        int32 index = 0, point = 0;
        inputChanges.addParameterData(id, index)->addPoint(0, value, point);
    }
    StereoBlock block{left, right, blockSize, &inputChanges, &fromPlugin};
    return plugin.processor->process(block.data);
}

} // namespace morthwick::test::vst3
