// Hosts the built VST3 bundle through the VST3 interfaces as hosts that misbehave at teardown do:
// one releases the edit controller while its audio thread still runs process(), another replaces
// or clears its component handler from a second thread while the plug-in is sending it requests.
// A handler the host replaced or cleared must hear nothing once setComponentHandler has returned
// (the host may free it then), and nothing may read the controller once the host released it.
// Run under AddressSanitizer and ThreadSanitizer, which see what the assertions cannot.

#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

constexpr auto watchdog = std::chrono::seconds(30);

// The three routes a request can take: the host's call returning, its audio thread, its run loop.
const HostKind hostKinds[] = {
    {"PlainHost", u"Morthwick test host", false},
    {"ArdourWithoutRunLoop", u"Ardour", false},
    {"HostWithRunLoop", u"Run loop host", true},
};

// A component handler that counts what it is sent, and notes any call that begins, or is still
// under way, once the host has taken it out of the plug-in's hands. Its requests take a while, as
// a host's re-read of every value does.
class CountingHandler final : public vst::IComponentHandler
{
public:
    CountingHandler(TestRunLoop& loop, bool offersRunLoop)
        : runLoop(loop), givesRunLoop(offersRunLoop)
    {
    }
    virtual ~CountingHandler() = default;

    tresult PLUGIN_API beginEdit(vst::ParamID) override
    {
        return call([] {});
    }
    tresult PLUGIN_API endEdit(vst::ParamID) override
    {
        return call([] {});
    }
    tresult PLUGIN_API performEdit(vst::ParamID, vst::ParamValue) override
    {
        return call([] {});
    }
    tresult PLUGIN_API restartComponent(int32) override
    {
        return call(
            [this]
            {
                ++restarts;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, vst::IComponentHandler::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<vst::IComponentHandler*>(this);
            return kResultOk;
        }
        if (givesRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*>(&runLoop);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::atomic<int> restarts{0};
    std::atomic<int> callsAfterRelease{0};
    std::atomic<bool> released{false};

private:
    template <typename Body> tresult call(Body&& body)
    {
        if (released.load())
            ++callsAfterRelease;
        body();
        if (released.load())
            ++callsAfterRelease;
        return kResultOk;
    }

    TestRunLoop& runLoop;
    bool givesRunLoop;
};

class HostTeardown : public ::testing::TestWithParam<HostKind>
{
protected:
    PluginModule module;
    HostApplication hostApplication{GetParam().name};
    TestRunLoop runLoop;
    std::unique_ptr<Instance> plugin;

    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
        plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
        ASSERT_TRUE(plugin->isValid());
    }

    // A request of the plug-in's to read every value again: a switch given a value between its
    // steps snaps, and the host must read the step it holds.
    void raiseRequest(vst::ParamID stepped)
    {
        plugin->controller->setParamNormalized(stepped, 0.3);
        runLoop.pump();
    }
};

template <typename Condition> bool waitFor(Condition&& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + watchdog;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The host's UI thread keeps raising requests while a second thread of the host's replaces the
// handler, then clears it.
TEST_P(HostTeardown, AHandlerReplacedOrClearedFromAnotherThreadHearsNothingAfterward)
{
    CountingHandler first(runLoop, GetParam().givesRunLoop),
        second(runLoop, GetParam().givesRunLoop);
    plugin->controller->setComponentHandler(&first);
    plugin->startProcessing();
    const auto stutterOn = plugin->parameterIDOfTitle("Stutter On");
    ASSERT_NE(stutterOn, vst::kNoParamId);

    std::atomic<bool> hostUiRunning{true};
    std::thread hostUi(
        [&]
        {
            while (hostUiRunning.load())
            {
                raiseRequest(stutterOn);
                // The audio route: a block now and then, from this thread, as no other runs one.
                std::vector<float> left(blockSize), right(blockSize);
                ParameterChangeList inputChanges, outputChanges;
                processStereoBlock(*plugin, left.data(), right.data(), {}, inputChanges,
                                   outputChanges);
            }
        });

    const bool firstHeard = waitFor([&] { return first.restarts.load() >= 5; });
    plugin->controller->setComponentHandler(&second);
    first.released = true;
    const bool secondHeard = waitFor([&] { return second.restarts.load() >= 5; });
    plugin->controller->setComponentHandler(nullptr);
    second.released = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hostUiRunning = false;
    hostUi.join();

    EXPECT_TRUE(firstHeard) << "the first handler was never asked to read the values again";
    EXPECT_TRUE(secondHeard) << "the handler put in its place was never asked";
    EXPECT_EQ(first.callsAfterRelease.load(), 0)
        << "the replaced handler was called after setComponentHandler had returned";
    EXPECT_EQ(second.callsAfterRelease.load(), 0)
        << "the cleared handler was called after setComponentHandler had returned";
}

// The host releases the controller (disconnected, its handler cleared, terminated, its last
// reference dropped) while its audio thread still runs blocks, with requests pending.
TEST_P(HostTeardown, TheControllerReleasedWhileProcessRunsIsNotTouched)
{
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        if (round > 0)
        {
            plugin.reset();
            plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
            ASSERT_TRUE(plugin->isValid());
        }
        CountingHandler handler(runLoop, GetParam().givesRunLoop);
        plugin->controller->setComponentHandler(&handler);
        plugin->startProcessing();
        const auto stutterOn = plugin->parameterIDOfTitle("Stutter On");
        ASSERT_NE(stutterOn, vst::kNoParamId);
        const auto programID = plugin->programParameterID();

        std::atomic<bool> audioRunning{true};
        std::atomic<int> blocks{0};
        std::thread audio(
            [&]
            {
                std::vector<float> left(blockSize), right(blockSize);
                ParameterChangeList inputChanges, outputChanges;
                while (audioRunning.load())
                {
                    processStereoBlock(*plugin, left.data(), right.data(), {}, inputChanges,
                                       outputChanges);
                    ++blocks;
                }
            });

        ASSERT_TRUE(waitFor([&] { return blocks.load() > 2; }));
        auto state = owned(new MemoryStream());
        plugin->component->getState(state);
        plugin->controller->setParamNormalized(programID, (round % 16 + 1) / 16.0);
        raiseRequest(stutterOn);
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        plugin->component->setState(state);

        plugin->componentConnection->disconnect(plugin->controllerConnection);
        plugin->controllerConnection->disconnect(plugin->componentConnection);
        plugin->controller->setComponentHandler(nullptr);
        handler.released = true;
        plugin->controller->terminate();
        plugin->controllerConnection->release();
        plugin->controller->release();
        plugin->controllerConnection = nullptr;
        plugin->controller = nullptr;

        const auto released = blocks.load();
        ASSERT_TRUE(waitFor([&] { return blocks.load() > released + 8; }));
        audioRunning = false;
        audio.join();
        EXPECT_EQ(handler.callsAfterRelease.load(), 0)
            << "the handler was called after the host cleared it";
    }
}

INSTANTIATE_TEST_SUITE_P(HostKinds, HostTeardown, ::testing::ValuesIn(hostKinds),
                         [](const auto& info) { return std::string(info.param.label); });
} // namespace
