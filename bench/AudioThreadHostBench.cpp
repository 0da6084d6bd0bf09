// The plug-in's worst block on a host's audio thread: the built VST3 driven through its VST3
// interfaces by a thread of this program's own (real-time priority where the system allows it),
// 64-sample blocks at 48 kHz paced as a sound card paces them. Rounds of 1,000 blocks are taken in
// turn in two conditions: none (no window, no automation) and busy (the plug-in's window open and
// every parameter automated in every block). Each round's longest process() call is kept; the
// counters give their median per condition and the ratio busy / none.
//
//   audio_thread_host_bench [--plugin=Morthwick.vst3] [--rounds=8] [--benchmark_...]

#include <benchmark/benchmark.h>

#include "Vst3TestHost.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

// Each block is 64 / 48000 s, about 1333 µs, which is the pace the audio thread keeps between
// process() calls.
constexpr int audioBlock = 64;
constexpr double audioRate = 48000.0;
constexpr int blocksPerRound = 1000;

// The default bundle path can be replaced by --plugin, which main() resolves against the working
// directory.
juce::String pluginPath = MORTHWICK_VST3_BUNDLE;
int rounds = 8;

// Loads the bundle's shared library and obtains its factory, but only after ModuleEntry has
// returned true; factory stays null if the open, either lookup or the entry call fails, and the
// benchmark skips on null.
struct Library
{
    juce::DynamicLibrary library;
    IPluginFactory* factory = nullptr;

    explicit Library(const juce::String& bundle)
    {
        const auto binary = juce::File(bundle).getChildFile("Contents/x86_64-linux/Morthwick.so");
        if (!library.open(binary.getFullPathName()))
            return;
        auto entry = reinterpret_cast<bool (*)(void*)>(library.getFunction("ModuleEntry"));
        auto getFactory =
            reinterpret_cast<IPluginFactory* (*)()>(library.getFunction("GetPluginFactory"));
        if (entry != nullptr && getFactory != nullptr && entry(library.getNativeHandle()))
            factory = getFactory();
    }

    ~Library()
    {
        // ModuleExit is called only when ModuleEntry succeeded and a factory was obtained, so
        // entry and exit stay paired.
        if (factory != nullptr)
        {
            factory->release();
            if (auto exit = reinterpret_cast<bool (*)()>(library.getFunction("ModuleExit")))
                exit();
        }
    }
};

// The longest process() call of one round, in microseconds.
double runRound(Instance& plugin, const std::vector<vst::ParamID>& ids, bool automate,
                int roundIndex)
{
    // Written only by the audio thread and read after join(), which orders the write before the
    // return.
    double longest = 0.0;
    std::thread audio(
        [&]
        {
            sched_param priority{};
            priority.sched_priority = 10;
            // The result is ignored: without the privilege for SCHED_FIFO the thread keeps its
            // default scheduling and the round still runs.
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

            std::vector<float> left(audioBlock), right(audioBlock);
            ParameterChangeList toPlugin, fromPlugin;
            StereoBlock stereo{left.data(), right.data(), audioBlock, &toPlugin, &fromPlugin};
            auto& data = stereo.data;

            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(audioBlock / audioRate));
            // The deadline is absolute and advances one period per block, so sleep times do not
            // drift; after an overrun, sleep_until returns at once and the following blocks catch
            // up.
            auto deadline = std::chrono::steady_clock::now();
            // Phase carries across blocks, giving a continuous 220 Hz sine at 0.4 amplitude.
            double phase = 0.0;
            for (int block = 0; block < blocksPerRound; ++block)
            {
                for (int i = 0; i < audioBlock; ++i, phase += 2.0 * M_PI * 220.0 / audioRate)
                    left[size_t(i)] = right[size_t(i)] = float(0.4 * std::sin(phase));
                // Both lists are emptied each block so a block carries only its own points and not
                // earlier ones.
                toPlugin.clear();
                fromPlugin.clear();
                if (automate)
                    for (size_t k = 0; k < ids.size(); ++k)
                    {
                        int32 index = 0, point = 0;
                        // t grows by 0.05 per block and continues across rounds, so round 1, block
                        // 0 gives t = 50. Parameter k is offset by k radians, and every value
                        // stays within 0.05 to 0.95.
                        const auto t = 0.05 * double(roundIndex * blocksPerRound + block);
                        toPlugin.addParameterData(ids[k], index)
                            ->addPoint(0, 0.5 + 0.45 * std::sin(t + double(k)), point);
                    }
                // Only the process() call is timed, not the input synthesis, the list building or
                // the sleep.
                const auto start = std::chrono::steady_clock::now();
                plugin.processor->process(data);
                const std::chrono::duration<double, std::micro> took =
                    std::chrono::steady_clock::now() - start;
                longest = std::max(longest, took.count());
                deadline += period;
                std::this_thread::sleep_until(deadline);
            }
        });
    audio.join();
    return longest;
}

void BM_LongestBlockWindowAndAutomationAgainstNone(benchmark::State& state)
{
    Library library(pluginPath);
    if (library.factory == nullptr)
    {
        state.SkipWithError("the bundle's library did not load");
        return;
    }
    HostApplication host;
    Instance plugin(*library.factory, &host);
    if (!plugin.isValid())
    {
        state.SkipWithError("no instance");
        return;
    }
    // Buses are arranged and activated, then processing is set up, before setActive and
    // setProcessing, which is the order the component is driven in here.
    vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
    plugin.processor->setBusArrangements(&stereo, 1, &stereo, 1);
    plugin.component->activateBus(vst::kAudio, vst::kInput, 0, true);
    plugin.component->activateBus(vst::kAudio, vst::kOutput, 0, true);
    vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, audioBlock, audioRate};
    plugin.processor->setupProcessing(setup);
    plugin.component->setActive(true);
    plugin.processor->setProcessing(true);
    plugin.processing = true;
    const auto ids = plugin.ownParameterIDs();

    // For {3, 1, 2, 4}: sorted 1, 2, 3, 4, n = 4, median 0.5 × (2 + 3) = 2.5; an empty list gives
    // 0.
    const auto median = [](std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0
                      : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    };
    double none = 0.0, busy = 0.0;
    for (auto _ : state)
    {
        std::vector<double> noneRounds, busyRounds;
        // The warm-up round's result is thrown away.
        runRound(plugin, ids, false, 0); // warm-up
        for (int round = 0; round < rounds; ++round)
        {
            // The two conditions alternate within each round, so slow changes on the machine touch
            // both alike.
            noneRounds.push_back(runRound(plugin, ids, false, round));
            auto* window = plugin.controller->createView(vst::ViewType::kEditor);
            // The new view gets 200 ms before the busy round starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            busyRounds.push_back(runRound(plugin, ids, true, round));
            // createView may return null; a view is released only if one was returned.
            if (window != nullptr)
                window->release();
        }
        none = median(noneRounds);
        busy = median(busyRounds);
    }
    state.counters["none_longest_us"] = none;
    state.counters["busy_longest_us"] = busy;
    // The ratio is 0 when the none median is 0, which avoids a division by zero.
    state.counters["ratio"] = none > 0.0 ? busy / none : 0.0;
}
// One iteration is enough because that iteration runs every round itself.
BENCHMARK(BM_LongestBlockWindowAndAutomationAgainstNone)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        // Our own options are taken out, and only the remaining arguments reach the benchmark
        // library. A non-numeric --rounds makes atoi give 0, which is raised to 1.
        if (std::strncmp(argv[i], "--plugin=", 9) == 0)
            pluginPath = juce::File::getCurrentWorkingDirectory()
                             .getChildFile(juce::String(argv[i] + 9))
                             .getFullPathName();
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            rest.push_back(argv[i]);
    }
    juce::ScopedJuceInitialiser_GUI juce;
    int count = int(rest.size());
    // Initialize takes the count by pointer and may shrink it as it consumes its own flags.
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
