// Hosts the built VST3 bundle as a host that locks the way Ardour before 8.7 does: one
// non-recursive lock held across setParamNormalized, setComponentState, setState and setActive,
// and taken again by its restartComponent unless that runs on its audio thread. The audio thread
// runs blocks all along and skips a block while the lock is held. A plug-in that asks for a
// restart from inside one of those calls deadlocks such a host; here the handler notices the
// re-entry and records it instead of hanging. Each flow (program, preset, state, a stepped
// parameter that snaps, latency) must end with the host holding what the plug-in holds. Like
// Ardour, the host sends the plug-in's processor only the changes made on its own controls.
//
// The host comes in three kinds: named as Ardour without a run loop, named as Ardour with a run
// loop (its window open), and a host of another name that gives its run loop to the plug-in.

#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

constexpr int hellhound = 6;
constexpr int demon = 1;
// A generous watchdog: it stops a flow that never ends; a slow machine is far quicker.
constexpr auto watchdog = std::chrono::seconds(30);

thread_local bool onAudioThread = false;

// Takes the lock, giving up after the watchdog's time. (Polled rather than a timed mutex, whose
// timed wait ThreadSanitizer does not follow.)
bool lockWithin(std::mutex& mutex, std::chrono::seconds limit)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!mutex.try_lock())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

const HostKind hostKinds[] = {
    {"ArdourWithoutRunLoop", u"Ardour", false},
    {"ArdourWithRunLoop", u"Ardour", true},
    {"OtherHostWithRunLoop", u"Run loop host", true},
};

class LockingHost : public ::testing::TestWithParam<HostKind>
{
protected:
    // The component handler; it answers for the run loop where the host gives one.
    class Handler final : public vst::IComponentHandler
    {
    public:
        explicit Handler(LockingHost& h) : host(h) {}
        virtual ~Handler() = default;

        tresult PLUGIN_API beginEdit(vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API endEdit(vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit(vst::ParamID id, vst::ParamValue value) override
        {
            const std::lock_guard<std::mutex> lock(host.valuesMutex);
            if (host.hostValues.count(id) != 0)
                host.hostValues[id] = value;
            // Ardour queues each edit for the processor; after many before a block it hands on an
            // early one. The worst of that: the first edit since the last block.
            if (host.handsOnFirstEdit && host.toPlugin.count(id) == 0)
                host.toPlugin[id] = value;
            return kResultOk;
        }
        tresult PLUGIN_API restartComponent(int32 flags) override
        {
            return host.restartComponent(flags);
        }

        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual(iid, vst::IComponentHandler::iid) ||
                FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            {
                *obj = static_cast<vst::IComponentHandler*>(this);
                return kResultOk;
            }
            if (host.GetParam().givesRunLoop &&
                FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            {
                *obj = static_cast<Linux::IRunLoop*>(&host.runLoop);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

    private:
        LockingHost& host;
    };

    PluginModule module;
    HostApplication hostApplication{GetParam().name};
    TestRunLoop runLoop;
    Handler handler{*this};
    std::unique_ptr<Instance> plugin;
    std::vector<vst::ParamID> ids;
    vst::ParamID programID = vst::kNoParamId;

    std::mutex hostLock;
    std::atomic<std::thread::id> lockOwner{};
    std::string callInProgress;

    std::mutex valuesMutex;
    Values hostValues;
    Values toPlugin;
    bool handsOnFirstEdit = false;
    int hostLatency = -1;
    int restartsSeen = 0;
    std::vector<std::string> faults;

    std::thread audioThread;
    std::atomic<bool> audioRunning{false};
    std::thread::id uiThread = std::this_thread::get_id();

    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
        plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
        ASSERT_TRUE(plugin->isValid());
        plugin->controller->setComponentHandler(&handler);
        ids = plugin->ownParameterIDs();
        ASSERT_EQ(ids.size(), size_t(ownParameterCount));
        programID = plugin->programParameterID();
        ASSERT_NE(programID, vst::kNoParamId);
        {
            const std::lock_guard<std::mutex> lock(valuesMutex);
            for (auto id : ids)
                hostValues[id] = plugin->controller->getParamNormalized(id);
        }

        vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
        plugin->processor->setBusArrangements(&stereo, 1, &stereo, 1);
        plugin->component->activateBus(vst::kAudio, vst::kInput, 0, true);
        plugin->component->activateBus(vst::kAudio, vst::kOutput, 0, true);
        vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, blockSize, 48000.0};
        plugin->processor->setupProcessing(setup);
        underLock("setActive", [&] { plugin->component->setActive(true); });
        plugin->processor->setProcessing(true);
        plugin->processing = true;

        audioRunning = true;
        audioThread = std::thread([this] { runAudio(); });
    }

    void TearDown() override
    {
        stopAudio();
        plugin.reset();
        EXPECT_EQ(runLoop.registeredHandlers(), 0u) << "the plug-in left a handler in the run loop";
    }

    // The host stops calling process(), as Ardour does for a deactivated processor, an inactive
    // track or a stopped engine.
    void stopAudio()
    {
        audioRunning = false;
        if (audioThread.joinable())
            audioThread.join();
    }

    void deactivate()
    {
        underLock("setProcessing and setActive (off)",
                  [&]
                  {
                      plugin->processor->setProcessing(false);
                      plugin->component->setActive(false);
                  });
        plugin->processing = false;
    }

    int restartsSoFar()
    {
        const std::lock_guard<std::mutex> lock(valuesMutex);
        return restartsSeen;
    }

    // One call of process() on a thread the host counts as its audio thread, with `samples`
    // samples (0: a flush).
    void processOnAudioThread(int samples)
    {
        std::thread(
            [&]
            {
                onAudioThread = true;
                std::vector<float> left(blockSize), right(blockSize);
                ParameterChangeList inputChanges, outputChanges;
                StereoBlock block{left.data(), right.data(), samples, &inputChanges,
                                  &outputChanges};
                plugin->processor->process(block.data);
            })
            .join();
    }

    // Whatever the host's values are, exactly the plug-in's, read without pumping anything.
    void expectHostHoldsNow(const Values& expected, const std::string& flow)
    {
        const std::lock_guard<std::mutex> lock(valuesMutex);
        ASSERT_TRUE(faults.empty()) << flow << ": " << faults.front();
        int differing = 0;
        for (auto id : ids)
            differing += std::abs(hostValues[id] - expected.at(id)) < 1e-6 ? 0 : 1;
        EXPECT_EQ(differing, 0) << flow << ": " << differing << " of " << ids.size()
                                << " values differ from the plug-in's as the call returned";
    }

    // A host call made with the host's lock held, as Ardour makes it.
    void underLock(const char* call, const std::function<void()>& body)
    {
        ASSERT_TRUE(lockWithin(hostLock, watchdog)) << call << ": the host's lock stayed taken";
        lockOwner = std::this_thread::get_id();
        callInProgress = call;
        body();
        lockOwner = std::thread::id{};
        hostLock.unlock();
    }

    tresult restartComponent(int32 flags)
    {
        if (onAudioThread)
        {
            handleRestart(flags);
            return kResultOk;
        }
        if (lockOwner.load() == std::this_thread::get_id())
        {
            // Ardour would wait here for ever on the lock its own thread holds.
            const std::lock_guard<std::mutex> lock(valuesMutex);
            faults.push_back("restartComponent(" + std::to_string(flags) + ") from inside " +
                             callInProgress + ": the host would deadlock");
            return kResultFalse;
        }
        if (std::this_thread::get_id() != uiThread)
        {
            const std::lock_guard<std::mutex> lock(valuesMutex);
            faults.push_back("restartComponent(" + std::to_string(flags) +
                             ") from a thread that is neither the host's UI nor its audio thread");
        }
        if (!lockWithin(hostLock, watchdog))
        {
            const std::lock_guard<std::mutex> lock(valuesMutex);
            faults.push_back("restartComponent waited " + std::to_string(watchdog.count()) +
                             " s for the host's lock");
            return kResultFalse;
        }
        handleRestart(flags);
        hostLock.unlock();
        return kResultOk;
    }

    void handleRestart(int32 flags)
    {
        Values read;
        if ((flags & vst::kParamValuesChanged) != 0)
            for (auto id : ids)
                read[id] = plugin->controller->getParamNormalized(id);
        const auto latency =
            (flags & vst::kLatencyChanged) != 0 ? int(plugin->processor->getLatencySamples()) : -1;
        const std::lock_guard<std::mutex> lock(valuesMutex);
        ++restartsSeen;
        // What it reads updates its controls only; it does not send it back to the plug-in.
        for (const auto& [id, value] : read)
            hostValues[id] = value;
        if (latency >= 0)
            hostLatency = latency;
    }

    // The host's audio thread: a block whenever the lock is free, the host's pending values in,
    // the plug-in's output changes into the host's values.
    void runAudio()
    {
        onAudioThread = true;
        std::vector<float> left(blockSize), right(blockSize);
        ParameterChangeList inputChanges, outputChanges;
        while (audioRunning)
        {
            if (hostLock.try_lock())
            {
                Values pending;
                {
                    const std::lock_guard<std::mutex> lock(valuesMutex);
                    pending.swap(toPlugin);
                }
                processStereoBlock(*plugin, left.data(), right.data(), pending, inputChanges,
                                   outputChanges);
                hostLock.unlock();
                const std::lock_guard<std::mutex> lock(valuesMutex);
                for (auto& queue : outputChanges.queues)
                    if (hostValues.count(queue.getParameterId()) != 0)
                        hostValues[queue.getParameterId()] = queue.lastValue();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Values pluginOwnValues()
    {
        const auto values = ownValuesOf(*module.factory, *plugin, ids);
        EXPECT_EQ(values.size(), ids.size()) << "the plug-in's state could not be read back";
        return values;
    }

    // Pumps the host's run loop until the host holds `expected`, or fails naming the flow.
    void expectHostComesToHold(const Values& expected, const std::string& flow)
    {
        const auto giveUp = std::chrono::steady_clock::now() + watchdog;
        for (;;)
        {
            runLoop.pump();
            {
                const std::lock_guard<std::mutex> lock(valuesMutex);
                ASSERT_TRUE(faults.empty()) << flow << ": " << faults.front();
                bool same = true;
                for (auto id : ids)
                    same = same && std::abs(hostValues[id] - expected.at(id)) < 1e-6;
                if (same)
                    return;
            }
            if (std::chrono::steady_clock::now() > giveUp)
            {
                const std::lock_guard<std::mutex> lock(valuesMutex);
                for (auto id : ids)
                    EXPECT_NEAR(hostValues[id], expected.at(id), 1e-6) << flow << ", id " << id;
                FAIL() << flow << ": the host never came to hold the plug-in's values in "
                       << watchdog.count() << " s";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void chooseProgram(int program)
    {
        underLock("setParamNormalized (program)",
                  [&] { plugin->controller->setParamNormalized(programID, program / 16.0); });
    }
};

TEST_P(LockingHost, AProgramReachesTheHostWithoutADeadlock)
{
    chooseProgram(hellhound);
    const auto program = pluginOwnValues();
    {
        const std::lock_guard<std::mutex> lock(valuesMutex);
        ASSERT_NE(program.at(ids[1]), 0.5) << "the program did not move the pitch";
    }
    expectHostComesToHold(program, "program Hellhound");
}

TEST_P(LockingHost, APresetLoadedUnderTheLockEndsInTheHost)
{
    chooseProgram(hellhound);
    expectHostComesToHold(pluginOwnValues(), "program Hellhound");
    auto preset = owned(new MemoryStream());
    ASSERT_TRUE(vst::PresetFile::savePreset(preset, FUID::fromTUID(plugin->classID),
                                            plugin->component, plugin->controller));
    const auto saved = pluginOwnValues();

    chooseProgram(demon);
    expectHostComesToHold(pluginOwnValues(), "program Demon");

    preset->seek(0, IBStream::kIBSeekSet, nullptr);
    bool loaded = false;
    underLock("setState and setComponentState (preset)",
              [&]
              {
                  loaded = vst::PresetFile::loadPreset(preset, FUID::fromTUID(plugin->classID),
                                                       plugin->component, plugin->controller);
              });
    ASSERT_TRUE(loaded);
    expectHostComesToHold(saved, "preset saved at Hellhound, loaded at Demon");
}

TEST_P(LockingHost, AStateRestoredUnderTheLockEndsInTheHost)
{
    chooseProgram(hellhound);
    expectHostComesToHold(pluginOwnValues(), "program Hellhound");
    auto state = owned(new MemoryStream());
    ASSERT_EQ(plugin->component->getState(state), kResultOk);
    const auto saved = pluginOwnValues();

    chooseProgram(demon);
    expectHostComesToHold(pluginOwnValues(), "program Demon");

    underLock("setState and setComponentState (session)",
              [&]
              {
                  state->seek(0, IBStream::kIBSeekSet, nullptr);
                  plugin->component->setState(state);
                  state->seek(0, IBStream::kIBSeekSet, nullptr);
                  plugin->controller->setComponentState(state);
              });
    expectHostComesToHold(saved, "state saved at Hellhound, restored at Demon");
}

TEST_P(LockingHost, ASwitchGivenAValueBetweenItsStepsSnapsInTheHost)
{
    const auto stutterOn = plugin->parameterIDOfTitle("Stutter On");
    ASSERT_NE(stutterOn, vst::kNoParamId);
    underLock("setParamNormalized (switch)",
              [&]
              {
                  plugin->controller->setParamNormalized(stutterOn, 0.3);
                  const std::lock_guard<std::mutex> lock(valuesMutex);
                  toPlugin[stutterOn] = hostValues[stutterOn] = 0.3;
              });
    const auto own = pluginOwnValues();
    EXPECT_EQ(own.at(stutterOn), 0.0) << "a switch given 0.3 is off";
    expectHostComesToHold(own, "Stutter On given 0.3");
}

TEST_P(LockingHost, TheLatencyOfTheActivationReachesTheHost)
{
    const auto latency = int(plugin->processor->getLatencySamples());
    ASSERT_GT(latency, 0);
    const auto giveUp = std::chrono::steady_clock::now() + watchdog;
    for (;;)
    {
        runLoop.pump();
        {
            const std::lock_guard<std::mutex> lock(valuesMutex);
            ASSERT_TRUE(faults.empty()) << "activation: " << faults.front();
            if (hostLatency == latency)
                return;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp)
            << "the host never heard of the latency " << latency << " samples";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The host no longer calls process() (deactivated, or its engine stopped): a program chosen then
// is in the host's values as soon as its call returns, with no block and no turn of the run loop.
TEST_P(LockingHost, AProgramReachesAHostThatNoLongerProcessesAsTheCallReturns)
{
    stopAudio();
    chooseProgram(demon);
    expectHostHoldsNow(pluginOwnValues(), "program Demon, the host not processing");

    deactivate();
    chooseProgram(hellhound);
    const auto program = pluginOwnValues();
    {
        const std::lock_guard<std::mutex> lock(valuesMutex);
        ASSERT_NE(program.at(ids[1]), 0.5) << "the program did not move the pitch";
    }
    expectHostHoldsNow(program, "program Hellhound, the plug-in deactivated");

    // Programs one after another before any block: the host hands the plug-in's edits back at
    // the next block, which must leave the last program in place.
    underLock("setActive (on)", [&] { plugin->component->setActive(true); });
    plugin->processor->setProcessing(true);
    plugin->processing = true;
    {
        const std::lock_guard<std::mutex> lock(valuesMutex);
        handsOnFirstEdit = true;
    }
    for (int program : {2, 9, 4, 12, 7, 3, 14, 5, 11, 8, 13, 6, 10, demon})
        chooseProgram(program);
    const auto last = pluginOwnValues();
    expectHostHoldsNow(last, "14 programs, the last Demon");
    audioRunning = true;
    audioThread = std::thread([this] { runAudio(); });
    expectHostComesToHold(last, "14 programs, then audio");
    stopAudio();
    for (auto id : ids)
        EXPECT_NEAR(pluginOwnValues().at(id), last.at(id), 1e-6)
            << "the plug-in lost Demon, id " << id;
}

// A request the host had not received when it deactivated the plug-in is not sent later: not
// from a flush, not from the blocks after it activates the plug-in again, and nothing after the
// controller is terminated.
TEST_P(LockingHost, NoRequestReachesTheHostAfterDeactivationOrTerminate)
{
    chooseProgram(hellhound);
    expectHostComesToHold(pluginOwnValues(), "program Hellhound");
    auto state = owned(new MemoryStream());
    ASSERT_EQ(plugin->component->getState(state), kResultOk);
    const auto saved = pluginOwnValues();
    chooseProgram(demon);
    expectHostComesToHold(pluginOwnValues(), "program Demon");

    stopAudio();
    underLock("setState and setComponentState (session)",
              [&]
              {
                  state->seek(0, IBStream::kIBSeekSet, nullptr);
                  plugin->component->setState(state);
                  state->seek(0, IBStream::kIBSeekSet, nullptr);
                  plugin->controller->setComponentState(state);
              });
    expectHostComesToHold(saved, "state saved at Hellhound, restored with no audio");
    deactivate();
    const auto before = restartsSoFar();

    processOnAudioThread(0);
    runLoop.pump();
    EXPECT_EQ(restartsSoFar(), before) << "a request reached the host after setActive(false)";

    underLock("setActive (on)", [&] { plugin->component->setActive(true); });
    plugin->processor->setProcessing(true);
    plugin->processing = true;
    const auto reactivated = restartsSoFar();
    for (int i = 0; i < 4; ++i)
        processOnAudioThread(blockSize);
    runLoop.pump();
    EXPECT_EQ(restartsSoFar(), reactivated)
        << "a request raised before the deactivation reached the host after it";

    plugin->controller->setComponentHandler(nullptr);
    plugin->controller->terminate();
    const auto terminated = restartsSoFar();
    underLock("setState (after terminate)",
              [&]
              {
                  state->seek(0, IBStream::kIBSeekSet, nullptr);
                  plugin->component->setState(state);
              });
    plugin->controller->setComponentHandler(&handler);
    for (int i = 0; i < 4; ++i)
        processOnAudioThread(blockSize);
    runLoop.pump();
    EXPECT_EQ(restartsSoFar(), terminated) << "a request reached the host after terminate";
}

INSTANTIATE_TEST_SUITE_P(HostKinds, LockingHost, ::testing::ValuesIn(hostKinds),
                         [](const auto& info) { return std::string(info.param.label); });
} // namespace
