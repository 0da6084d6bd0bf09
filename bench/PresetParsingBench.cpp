// The reading of outside XML: a saved preset of 64 parameters and a host state parsed alone,
// a 1 MiB preset text parsed alone, documents with as many distinct names as each limit allows
// (a 16 MiB host state, a 1 MiB preset; the names as attributes or as elements) parsed alone
// and restored or loaded whole, and a whole preset load and state restore as the window and a
// host do them.

#include "HostileDocuments.h"
#include "MorthwickProcessor.h"
#include "UntrustedXml.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <array>
#include <string>

namespace
{
// The preset folder of the benchmark: a fresh temporary home, left in place for the run.
juce::File benchmarkHome()
{
    static const juce::File home = []
    {
        auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("morthwick-bench-" + juce::Uuid().toString());
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    return home;
}

MorthwickProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    benchmarkHome();
    static MorthwickProcessor instance;
    return instance;
}

const juce::File& savedPreset()
{
    static const juce::File file = []
    {
        auto& p = processor();
        p.setCurrentProgram(6);
        p.saveUserPreset("Bench");
        return MorthwickProcessor::getUserPresetFile("Bench");
    }();
    return file;
}

const juce::String& megabyteText()
{
    static const juce::String text = []
    {
        std::string body = "<MorthwickPreset name=\"Big\" pluginVersion=\"1.4.1\">\r\n";
        while (body.size() < 1024 * 1024 - 64)
            body += "  <PARAM id=\"delayFeedback\" value=\"0.4000000059604645\"/>\r\n";
        body += "</MorthwickPreset>\r\n";
        return juce::String::fromUTF8(body.data(), int(body.size()));
    }();
    return text;
}

void parsePreset(benchmark::State& state)
{
    const auto text = savedPreset().loadFileAsString();
    for (auto _ : state)
        benchmark::DoNotOptimize(morthwick::readParameterDocument(text, {"name"}));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.getNumBytesAsUTF8()));
}
BENCHMARK(parsePreset);

void parseMegabyte(benchmark::State& state)
{
    const auto& text = megabyteText();
    for (auto _ : state)
        benchmark::DoNotOptimize(morthwick::readParameterDocument(text, {"name"}));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.getNumBytesAsUTF8()));
}
BENCHMARK(parseMegabyte)->Unit(benchmark::kMillisecond);

// Argument 0: a host state of distinct attribute names, 1: of distinct element names, 2 and 3:
// the same as preset files.
const morthwick::test::DistinctNames& distinctNames(int64_t which)
{
    static const std::array<morthwick::test::DistinctNames, 4> documents{
        morthwick::test::distinctNamesDocument("MORTHWICK", true, 16 * 1024 * 1024 - 64, ""),
        morthwick::test::distinctNamesDocument("MORTHWICK", false, 16 * 1024 * 1024 - 64, ""),
        morthwick::test::distinctNamesDocument("MorthwickPreset", true, 1024 * 1024, ""),
        morthwick::test::distinctNamesDocument("MorthwickPreset", false, 1024 * 1024, ""),
    };
    return documents[size_t(which)];
}

void parseDistinctNames(benchmark::State& state)
{
    const auto& document = distinctNames(state.range(0));
    const auto text = juce::String::fromUTF8(document.text.data(), int(document.text.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(morthwick::readParameterDocument(text, {"name"}));
    state.SetLabel(document.what);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.text.size()));
}
BENCHMARK(parseDistinctNames)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void restoreDistinctNames(benchmark::State& state)
{
    const auto& document = distinctNames(state.range(0));
    const auto block = morthwick::test::wrapAsHostState(document.text);
    for (auto _ : state)
        processor().setStateInformation(block.getData(), int(block.getSize()));
    state.SetLabel(document.what);
}
BENCHMARK(restoreDistinctNames)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void loadDistinctNames(benchmark::State& state)
{
    const auto& document = distinctNames(state.range(0));
    const auto file = benchmarkHome().getChildFile("distinct.morthwick");
    file.replaceWithData(document.text.data(), document.text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(processor().loadUserPreset(file));
    state.SetLabel(document.what);
}
BENCHMARK(loadDistinctNames)->DenseRange(2, 3)->Unit(benchmark::kMillisecond);

void loadPreset(benchmark::State& state)
{
    const auto& file = savedPreset();
    for (auto _ : state)
        benchmark::DoNotOptimize(processor().loadUserPreset(file));
}
BENCHMARK(loadPreset)->Unit(benchmark::kMicrosecond);

void restoreState(benchmark::State& state)
{
    juce::MemoryBlock saved;
    processor().getStateInformation(saved);
    for (auto _ : state)
        processor().setStateInformation(saved.getData(), int(saved.getSize()));
}
BENCHMARK(restoreState)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchmarkHome().deleteRecursively();
    return 0;
}
