// processBlock at 48 kHz in 512-sample stereo blocks, at the defaults and with every stage on,
// and the processor's cost over the engine alone doing the same work.

#include "MorthwickProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

using Settings = std::vector<std::pair<const char*, float>>;

const Settings everyStageOn{
    {"pitch", -5.0f},     {"formant", -2.0f},  {"whisper", 0.3f},      {"layerLevel", 0.5f},
    {"growl", 0.5f},      {"rasp", 0.4f},      {"ringMix", 0.3f},      {"distDrive", 0.5f},
    {"filterType", 1.0f}, {"wobble", 0.3f},    {"legion", 0.5f},       {"reverseMix", 0.3f},
    {"delayMix", 0.3f},   {"reverbMix", 0.3f}, {"lofi", 0.3f},         {"lofiNoise", 0.2f},
    {"mix", 0.9f},        {"stutterOn", 1.0f}, {"stutterTails", 1.0f}, {"repeatOn", 1.0f},
    {"tapeOn", 1.0f},     {"freezeOn", 1.0f},  {"diveOn", 1.0f},
};

// getParameter returns null for an id the state does not have, and that setting is then skipped.
// Plain values go through convertTo0to1 before reaching the host-facing setter. prepareToPlay
// comes after all settings.
std::unique_ptr<MorthwickProcessor> makeProcessor(const Settings& settings)
{
    auto processor = std::make_unique<MorthwickProcessor>();
    for (const auto& [id, value] : settings)
        if (auto* p = processor->parameterState.getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(value));
    processor->prepareToPlay(rate, block);
    return processor;
}

struct Tone
{
    // Sawtooth at 150 Hz. At 48000 the phase grows by 0.003125 per sample and wraps every 320
    // samples, and the output spans −0.4 to 0.4.
    double phase = 0.0;
    void fill(float* left, float* right)
    {
        for (int i = 0; i < block; ++i)
        {
            phase += 150.0 / rate;
            phase -= std::floor(phase);
            left[i] = right[i] = float(0.4 * (2.0 * phase - 1.0));
        }
    }
};

void runProcessorBenchmark(benchmark::State& state, const Settings& settings)
{
    auto processor = makeProcessor(settings);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    Tone tone;
    for (auto _ : state)
    {
        tone.fill(buffer.getWritePointer(0), buffer.getWritePointer(1));
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

// Best time per block over many interleaved runs, for the processor and for a copy of its
// engine fed the same audio; the copy carries the same settings and performance block.
double processorOverheadPercent(const Settings& settings)
{
    auto processor = makeProcessor(settings);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // One block runs before the engine is copied, so the copy starts from the state that block
    // left behind.
    processor->processBlock(buffer, midi);
    // The copy then runs independently; the processor's own engine keeps advancing on its own.
    auto engine = std::make_unique<morthwick::VoiceEngine>(processor->getEngine());
    std::vector<float> left(block), right(block);
    // Separate tones give both paths the same waveform from phase 0.
    Tone processorTone, engineTone;

    using Clock = std::chrono::steady_clock;
    constexpr int blocksPerRun = 100;
    double bestProcessor = 1e30, bestEngine = 1e30;
    // Interleaving the two paths exposes them to similar machine conditions. Keeping each one's
    // minimum over 40 runs discards runs slowed by interruptions.
    for (int run = 0; run < 40; ++run)
    {
        auto start = Clock::now();
        for (int b = 0; b < blocksPerRun; ++b)
        {
            processorTone.fill(buffer.getWritePointer(0), buffer.getWritePointer(1));
            processor->processBlock(buffer, midi);
        }
        bestProcessor =
            std::min(bestProcessor, std::chrono::duration<double>(Clock::now() - start).count());

        start = Clock::now();
        for (int b = 0; b < blocksPerRun; ++b)
        {
            engineTone.fill(left.data(), right.data());
            engine->process(left.data(), right.data(), block);
        }
        bestEngine =
            std::min(bestEngine, std::chrono::duration<double>(Clock::now() - start).count());
    }
    benchmark::DoNotOptimize(left.data());
    // For example, with bests of 0.0110 s and 0.0100 s the result is +10 %. It is negative when
    // the processor run is faster.
    return 100.0 * (bestProcessor / bestEngine - 1.0);
}
} // namespace

static void BM_ProcessorDefaults48k(benchmark::State& s)
{
    runProcessorBenchmark(s, {});
}
static void BM_ProcessorEveryStageOn48k(benchmark::State& s)
{
    runProcessorBenchmark(s, everyStageOn);
}
BENCHMARK(BM_ProcessorDefaults48k)->MeasureProcessCPUTime();
BENCHMARK(BM_ProcessorEveryStageOn48k)->MeasureProcessCPUTime();

int main(int argc, char** argv)
{
    // Stays alive for all of main, covering both the benchmarks and the overhead measurements
    // after them.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The overhead figures are measured after RunSpecifiedBenchmarks, and they are printed
    // whatever benchmark filter was given.
    std::printf("Processor overhead over the engine alone (best of 40 runs of 100 blocks):\n");
    std::printf("  defaults:       %+.2f %%\n", processorOverheadPercent({}));
    std::printf("  every stage on: %+.2f %%\n", processorOverheadPercent(everyStageOn));
    return 0;
}
