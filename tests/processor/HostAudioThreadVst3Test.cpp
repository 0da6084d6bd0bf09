// The host's audio thread, as the plug-in uses it: the built VST3 bundle driven through its VST3
// interfaces, with a thread of the test's own calling process() in 64-sample blocks at 48 kHz,
// paced as a sound card would pace them. On that thread only, and only inside the plug-in's
// calls, the heap allocations, the system calls and the waits for a mutex are counted. After the
// first blocks there must be none of the first two. In steady playback and with every parameter
// (the host's bypass among them) automated in every block while the window is open, the audio
// thread must never wait for a lock another thread holds. With a host thread choosing programs and
// loading states meanwhile, the audio thread still takes the framework's per-parameter listener
// lock, which the host thread holds while it tells a parameter's listeners of a new value: those
// waits are counted and their longest printed, but a bound on their length would be a bound on
// how soon a busy machine runs the host thread again, so it decides nothing here.

#include "AllocationCounter.h"
#include "AudioThreadGuard.h"
#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

constexpr int audioBlock = 64;
constexpr double audioRate = 48000.0;
constexpr int warmUpBlocks = 400;
constexpr int measuredBlocks = 1000;

// Parameter changes of fixed capacity: the plug-in's output changes must not make the test's
// own host allocate on the counted thread.
class FixedQueue final : public vst::IParamValueQueue
{
public:
    virtual ~FixedQueue() = default;

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        offset = offsets[size_t(index)];
        value = values[size_t(index)];
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32 offset, vst::ParamValue value, int32& index) override
    {
        if (count == int32(values.size()))
            return kResultFalse;
        index = count;
        offsets[size_t(count)] = offset;
        values[size_t(count++)] = value;
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    vst::ParamID id = 0;
    int32 count = 0;
    std::array<int32, 8> offsets{};
    std::array<vst::ParamValue, 8> values{};
};

class FixedChanges final : public vst::IParameterChanges
{
public:
    virtual ~FixedChanges() = default;

    int32 PLUGIN_API getParameterCount() override { return count; }
    vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < count ? &queues[size_t(index)] : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData(const vst::ParamID& id,
                                                       int32& index) override
    {
        for (int32 i = 0; i < count; ++i)
            if (queues[size_t(i)].id == id)
            {
                index = i;
                return &queues[size_t(i)];
            }
        if (count == int32(queues.size()))
            return nullptr;
        index = count;
        auto& queue = queues[size_t(count++)];
        queue.id = id;
        queue.count = 0;
        return &queue;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    void clear() { count = 0; }

    std::array<FixedQueue, 160> queues;
    int32 count = 0;
};

// Takes whatever the plug-in sends, on any thread, without a lock or an allocation.
class QuietHandler final : public HostObject<vst::IComponentHandler>
{
public:
    virtual ~QuietHandler() = default;
    tresult PLUGIN_API beginEdit(vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit(vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(vst::ParamID, vst::ParamValue) override
    {
        ++edits;
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override
    {
        ++restarts;
        return kResultOk;
    }
    std::atomic<int> edits{0};
    std::atomic<int> restarts{0};
};

struct AudioThreadReport
{
    bool realTime = false;
    int blocks = 0;
    int allocations = 0;
    int systemCalls = 0;
    std::string firstSystemCall;
    int contendedWaits = 0;
    int longWaits = 0;
    double longestWaitMicroseconds = 0.0;
};

class AudioThreadGuardTest : public ::testing::Test
{
protected:
    PluginModule module;
    HostApplication hostApplication;
    QuietHandler handler;
    std::unique_ptr<Instance> plugin;
    std::vector<vst::ParamID> ids;
    vst::ParamID programID = vst::kNoParamId;
    vst::ParamID bypassID = vst::kNoParamId;
    IPlugView* window = nullptr;

    void SetUp() override
    {
        if (!morthwick::test::countsSystemCalls() || !morthwick::test::countsMallocToo())
            GTEST_SKIP() << "the sanitizers replace the functions this test counts";
        ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
        plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
        ASSERT_TRUE(plugin->isValid());
        plugin->controller->setComponentHandler(&handler);
        ids = plugin->ownParameterIDs();
        ASSERT_EQ(ids.size(), size_t(ownParameterCount));
        programID = plugin->programParameterID();
        ASSERT_NE(programID, vst::kNoParamId);
        vst::ParameterInfo info{};
        for (int32 i = 0; i < plugin->controller->getParameterCount(); ++i)
            if (plugin->controller->getParameterInfo(i, info) == kResultOk &&
                (info.flags & vst::ParameterInfo::kIsBypass) != 0)
                bypassID = info.id;
        ASSERT_NE(bypassID, vst::kNoParamId);

        vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
        plugin->processor->setBusArrangements(&stereo, 1, &stereo, 1);
        plugin->component->activateBus(vst::kAudio, vst::kInput, 0, true);
        plugin->component->activateBus(vst::kAudio, vst::kOutput, 0, true);
        vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, audioBlock, audioRate};
        plugin->processor->setupProcessing(setup);
        plugin->component->setActive(true);
        plugin->processor->setProcessing(true);
        plugin->processing = true;
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->release();
        window = nullptr;
        plugin.reset();
    }

    // The plug-in's own window, made as a host makes it (the framework's message thread inside
    // the plug-in runs its refresh; no display is needed until a host attaches it).
    void openWindow()
    {
        window = plugin->controller->createView(vst::ViewType::kEditor);
        ASSERT_NE(window, nullptr);
        // Its first refreshes run before the audio starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Runs the audio thread to its end, calling `meanwhile` on this thread until it is done.
    AudioThreadReport runAudio(bool automate, const std::function<void(int)>& meanwhile = {})
    {
        AudioThreadReport report;
        std::atomic<bool> done{false};
        std::thread audio(
            [&]
            {
                runAudioThread(automate, report);
                done = true;
            });
        for (int turn = 0; !done; ++turn)
        {
            if (meanwhile)
                meanwhile(turn);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        audio.join();
        return report;
    }

    void runAudioThread(bool automate, AudioThreadReport& report)
    {
        // At a real-time priority, as hosts run their audio threads: a thread of lower priority
        // that holds a mutex this one waits for is then raised (the framework's mutexes inherit
        // priority) instead of being preempted by the rest of a busy machine.
        sched_param priority{};
        priority.sched_priority = 10;
        report.realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
        std::vector<float> left(audioBlock), right(audioBlock);
        FixedChanges toPlugin, fromPlugin;
        vst::ProcessContext context{};
        context.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid |
                        vst::ProcessContext::kProjectTimeMusicValid;
        context.sampleRate = audioRate;
        context.tempo = 120.0;
        StereoBlock stereo{left.data(), right.data(), audioBlock, &toPlugin, &fromPlugin};
        auto& data = stereo.data;
        data.processContext = &context;

        const auto period = std::chrono::duration<double>(audioBlock / audioRate);
        auto deadline = std::chrono::steady_clock::now();
        double phase = 0.0;
        std::optional<morthwick::test::AudioThreadGuard> guard;

        for (int block = 0; block < warmUpBlocks + measuredBlocks; ++block)
        {
            for (int i = 0; i < audioBlock;
                 ++i, phase += 2.0 * 3.14159265358979 * 220.0 / audioRate)
                left[size_t(i)] = right[size_t(i)] = float(0.4 * std::sin(phase));
            toPlugin.clear();
            fromPlugin.clear();
            if (automate)
                for (size_t k = 0; k < ids.size(); ++k)
                {
                    int32 index = 0, point = 0;
                    const double value = 0.5 + 0.45 * std::sin(0.05 * block + double(k));
                    toPlugin.addParameterData(ids[k], index)->addPoint(0, value, point);
                }
            context.projectTimeMusic = block * audioBlock / audioRate * 2.0;
            context.projectTimeSamples = block * audioBlock;

            if (block < warmUpBlocks)
                plugin->processor->process(data);
            else
            {
                if (!guard)
                    guard.emplace();
                guard->resume();
                {
                    const morthwick::test::AllocationScope scope;
                    plugin->processor->process(data);
                    report.allocations += scope.count();
                }
                guard->pause();
                ++report.blocks;
            }

            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(deadline);
        }
        if (guard)
        {
            report.systemCalls = guard->systemCalls();
            if (const char* first = guard->firstSystemCall())
                report.firstSystemCall = first;
            report.contendedWaits = guard->contendedWaits();
            report.longWaits = guard->longWaits();
            report.longestWaitMicroseconds = guard->longestWaitMicroseconds();
        }
    }

    enum class Locks
    {
        noneShared,
        sharedWithAHostThread
    };

    static void expectRealTimeSafe(const AudioThreadReport& report, Locks locks = Locks::noneShared)
    {
        EXPECT_EQ(report.blocks, measuredBlocks);
        EXPECT_EQ(report.allocations, 0) << "heap allocations in " << report.blocks << " blocks";
        EXPECT_EQ(report.systemCalls, 0) << "system calls in " << report.blocks
                                         << " blocks, the first " << report.firstSystemCall;
        if (locks == Locks::noneShared)
            EXPECT_EQ(report.contendedWaits, 0)
                << "waits for a mutex another thread held; the longest "
                << report.longestWaitMicroseconds << " us";
        std::printf("[ audio    ] %d blocks%s: %d allocations, %d system calls, %d mutex waits "
                    "(%d over %.0f us), the longest %.1f us\n",
                    report.blocks, report.realTime ? " at real-time priority" : "",
                    report.allocations, report.systemCalls, report.contendedWaits, report.longWaits,
                    morthwick::test::longestAllowedWaitMicroseconds,
                    report.longestWaitMicroseconds);
    }
};

TEST_F(AudioThreadGuardTest, SteadyPlaybackNeitherAllocatesNorCallsTheSystem)
{
    expectRealTimeSafe(runAudio(false));
}

TEST_F(AudioThreadGuardTest, EveryParameterAutomatedWithTheWindowOpen)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // The host's bypass with the rest: its fades run on the counted thread too.
    ids.push_back(bypassID);
    expectRealTimeSafe(runAudio(true));
}

TEST_F(AudioThreadGuardTest, ProgramsAndStatesLoadedOnAHostThreadMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    auto state = owned(new MemoryStream());
    ASSERT_EQ(plugin->component->getState(state), kResultOk);
    int loads = 0;
    const auto report = runAudio(true,
                                 [&](int turn)
                                 {
                                     if (turn % 2 == 0)
                                     {
                                         plugin->controller->setParamNormalized(
                                             programID, double((turn / 2) % 17) / 16.0);
                                     }
                                     else
                                     {
                                         state->seek(0, IBStream::kIBSeekSet, nullptr);
                                         plugin->component->setState(state);
                                         state->seek(0, IBStream::kIBSeekSet, nullptr);
                                         plugin->controller->setComponentState(state);
                                     }
                                     ++loads;
                                 });
    EXPECT_GT(loads, 100) << "the host thread hardly ran beside the audio";
    expectRealTimeSafe(report, Locks::sharedWithAHostThread);
}
} // namespace
