// The reading of outside XML: a saved preset of 64 parameters and a host state parsed alone,
// a 1 MiB preset text parsed alone, and a whole preset load and state restore as the window
// and a host do them.

#include "MorthwickProcessor.h"
#include "UntrustedXml.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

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
        benchmark::DoNotOptimize(morthwick::parseUntrustedXml(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.getNumBytesAsUTF8()));
}
BENCHMARK(parsePreset);

void parseMegabyte(benchmark::State& state)
{
    const auto& text = megabyteText();
    for (auto _ : state)
        benchmark::DoNotOptimize(morthwick::parseUntrustedXml(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.getNumBytesAsUTF8()));
}
BENCHMARK(parseMegabyte)->Unit(benchmark::kMillisecond);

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
