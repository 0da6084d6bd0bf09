// Hosts the built VST3 bundle with its window open through the VST3 interfaces, in a window whose
// run loop (IRunLoop of the plug-in frame) refuses the plug-in's registration or never runs what
// it registered. The framework's messages then never run, so a request sent through them would
// never arrive: the plug-in falls back to the route it takes without the window. A host of no
// particular name gets its request to read every value again as its call returns; one named
// Ardour holds the program's values as the call returns.

#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

constexpr int hellhound = 6;

enum class LoopBehaviour
{
    refusesWithFalse,
    refusesAsNotImplemented,
    acceptsButNeverRuns
};

struct WindowCase
{
    const char* label;
    std::u16string hostName;
    LoopBehaviour loop;
};

void PrintTo(const WindowCase& windowCase, std::ostream* out)
{
    *out << windowCase.label;
}

const WindowCase windowCases[] = {
    {"PlainHostLoopRefuses", u"Morthwick test host", LoopBehaviour::refusesWithFalse},
    {"PlainHostLoopNotImplemented", u"Morthwick test host", LoopBehaviour::refusesAsNotImplemented},
    {"PlainHostLoopNeverRuns", u"Morthwick test host", LoopBehaviour::acceptsButNeverRuns},
    {"ArdourLoopRefuses", u"Ardour", LoopBehaviour::refusesWithFalse},
    {"ArdourLoopNeverRuns", u"Ardour", LoopBehaviour::acceptsButNeverRuns},
};

// The window's frame, which gives its run loop.
class WindowFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    explicit WindowFrame(LoopBehaviour behaviour) : loop(behaviour) {}
    virtual ~WindowFrame() = default;

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override
    {
        return view->onSize(size);
    }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override
    {
        switch (loop)
        {
        case LoopBehaviour::refusesWithFalse:
            return kResultFalse;
        case LoopBehaviour::refusesAsNotImplemented:
            return kNotImplemented;
        case LoopBehaviour::acceptsButNeverRuns:
            return kResultOk;
        }
        return kResultFalse;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override
    {
        return loop == LoopBehaviour::acceptsButNeverRuns ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    LoopBehaviour loop;
};

// Learns values from the plug-in's edits and from reading every value when asked to.
class Handler final : public HostObject<vst::IComponentHandler>
{
public:
    virtual ~Handler() = default;

    tresult PLUGIN_API beginEdit(vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit(vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(vst::ParamID id, vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        values[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if ((flags & vst::kParamValuesChanged) != 0)
        {
            ++reReads;
            if (controller != nullptr)
                for (auto id : ids)
                    values[id] = controller->getParamNormalized(id);
        }
        return kResultOk;
    }

    std::mutex mutex;
    vst::IEditController* controller = nullptr;
    std::vector<vst::ParamID> ids;
    Values values;
    int reReads = 0;
};

class HostWindowRunLoop : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(HostWindowRunLoop, AProgramReachesTheHostAsWithoutTheWindow)
{
    PluginModule module;
    ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
    HostApplication hostApplication{GetParam().hostName};
    Handler handler;
    {
        Instance plugin(*module.factory, &hostApplication);
        ASSERT_TRUE(plugin.isValid());
        plugin.controller->setComponentHandler(&handler);
        plugin.startProcessing();
        const auto ids = plugin.ownParameterIDs();
        const auto programID = plugin.programParameterID();
        {
            const std::lock_guard<std::mutex> lock(handler.mutex);
            handler.controller = plugin.controller;
            handler.ids = ids;
            for (auto id : ids)
                handler.values[id] = plugin.controller->getParamNormalized(id);
        }

        WindowFrame frame(GetParam().loop);
        auto* view = plugin.controller->createView(vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        // No display here: the framework makes no window of its own, but takes the frame's run
        // loop as the window's, as it does with one.
        int parentWindow = 0;
        ASSERT_EQ(view->attached(&parentWindow, kPlatformTypeX11EmbedWindowID), kResultTrue);

        plugin.controller->setParamNormalized(programID, hellhound / 16.0);
        const auto program = ownValuesOf(*module.factory, plugin, ids);
        ASSERT_EQ(program.size(), ids.size());
        {
            const std::lock_guard<std::mutex> lock(handler.mutex);
            ASSERT_NE(program.at(ids[1]), 0.5) << "the program did not move the pitch";
            if (GetParam().hostName != u"Ardour")
                EXPECT_EQ(handler.reReads, 1)
                    << "the host was not asked to read the program's values as its call returned";
            int differing = 0;
            for (auto id : ids)
                differing += std::abs(handler.values[id] - program.at(id)) < 1e-6 ? 0 : 1;
            EXPECT_EQ(differing, 0) << "values the host does not hold as its call returned";
        }

        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowRunLoops, HostWindowRunLoop, ::testing::ValuesIn(windowCases),
                         [](const auto& info) { return std::string(info.param.label); });
} // namespace
