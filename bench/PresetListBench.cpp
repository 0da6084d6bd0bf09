// The preset list with many user presets: the window's first open (construction and its first
// full paint) with 20 and with 20,000 presets, and a step with "<" or ">" among them together
// with the refresh tick that follows it, for names that share a beginning of 200 or 60
// characters or are short and distinct; and the listing and sorting of the folder alone.
//
//   preset_list_bench [--benchmark_filter=...]
//
// Arguments: the number of presets, the length of the beginning their names share.

#include "EditorInspector.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// The preset folder of the benchmark: under a fresh temporary home, removed at the end.
juce::File benchmarkHome()
{
    static const juce::File home = []
    {
        auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("morthwick-list-bench-" + juce::Uuid().toString());
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    return home;
}

// Fills the folder with count presets, each storing its own name and a pitch, their names the
// shared beginning and then a number; a folder filled so before is left as it is.
void fillPresetFolder(int count, int sharedLength)
{
    static std::pair<int, int> filled{-1, -1};
    if (filled == std::make_pair(count, sharedLength))
        return;
    benchmarkHome();
    const auto folder = MorthwickProcessor::getUserPresetFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    const auto shared =
        juce::String::repeatedString("Verse ", sharedLength / 6 + 1).substring(0, sharedLength);
    for (int i = 0; i < count; ++i)
    {
        const auto name = shared + juce::String(i);
        const auto text = "<MorthwickPreset name=\"" + name + "\"><PARAM id=\"pitch\" value=\"" +
                          juce::String(i % 24 - 12) + "\"/></MorthwickPreset>";
        const auto path = folder.getChildFile(name + ".morthwick").getFullPathName();
        const int descriptor = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (descriptor < 0)
            continue;
        const auto bytes = text.toStdString();
        benchmark::DoNotOptimize(::write(descriptor, bytes.data(), bytes.size()));
        ::close(descriptor);
    }
    filled = {count, sharedLength};
}

void fillFromArguments(benchmark::State& state)
{
    fillPresetFolder(int(state.range(0)), int(state.range(1)));
    state.SetLabel(std::to_string(state.range(0)) + " presets, " + std::to_string(state.range(1)) +
                   " characters shared");
}

void BM_ListPresetFolder(benchmark::State& state)
{
    fillFromArguments(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(MorthwickProcessor::findUserPresets());
}

void BM_OpenWithPresets(benchmark::State& state)
{
    fillFromArguments(state);
    MorthwickProcessor processor;
    juce::Image frame(juce::Image::ARGB, 1180, 850, true);
    for (auto _ : state)
    {
        MorthwickEditor editor(processor);
        juce::Graphics g(frame);
        editor.paintEntireComponent(g, false);
        benchmark::ClobberMemory();
    }
}

// Back and forth between two user presets in the middle of the list: each iteration one step,
// its load, and the refresh tick that follows.
void BM_StepWithRefresh(benchmark::State& state)
{
    fillFromArguments(state);
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    inspector.stopTimer();
    const int middle = 1001 + inspector.userPresetFiles().size() / 2;
    inspector.presetBox().setSelectedId(middle, juce::sendNotificationSync);
    inspector.tick();
    int delta = 1;
    for (auto _ : state)
    {
        inspector.stepPreset(delta);
        inspector.tick();
        delta = -delta;
        benchmark::ClobberMemory();
    }
    if (inspector.activeDialog() != nullptr)
        state.SkipWithError("a step failed to load");
}

void presetCounts(benchmark::internal::Benchmark* b)
{
    b->Args({20, 200})->Args({20000, 200})->Args({20000, 60})->Args({20000, 0});
}

BENCHMARK(BM_ListPresetFolder)->Apply(presetCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithPresets)->Apply(presetCounts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StepWithRefresh)->Apply(presetCounts)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchmarkHome().deleteRecursively();
    return 0;
}
