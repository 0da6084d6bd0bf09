// Real-time factor of every factory program and of every stage on at once, at 48 and 96 kHz
// stereo in 512-sample blocks on one core, through the processor as a host drives it; then
// the engine's memory per instance. Prints Google Benchmark's rows and a summary table.

#include "AllocationCounter.h"
#include "MorthwickProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures how many times faster than real time the processor renders each factory program, and
// one setting with every stage engaged, at 48 and 96 kHz. main registers one benchmark per program
// and rate. Each run builds a prepared processor with makeProcessor, warms it with VoiceSignal
// audio, then times only processBlock and stores the factor in the shared results map. Once Google
// Benchmark finishes, main prints results as a table with the slowest and fastest program factors,
// then engineBytes at four rates.
constexpr int block = 512;
// Program number that makeProcessor, the labels and the summary table treat as the every-stage
// setting rather than a factory program; being negative, it sorts first in results.
constexpr int everyStageOn = -1;

// Every stage of the voice chain and every performance effect engaged.
const std::vector<std::pair<const char*, float>> everyStageSettings{
    {"pitch", -5.0f},       {"formant", -2.0f},   {"whisper", 0.3f},   {"layerLevel", 0.5f},
    {"growl", 0.5f},        {"rasp", 0.4f},       {"ringMix", 0.3f},   {"distType", 3.0f},
    {"distDrive", 0.5f},    {"filterType", 2.0f}, {"wobble", 0.3f},    {"legion", 0.6f},
    {"reverseMix", 0.3f},   {"delayMix", 0.3f},   {"delayType", 3.0f}, {"reverbMix", 0.3f},
    {"lofi", 0.4f},         {"lofiNoise", 0.3f},  {"mix", 0.9f},       {"stutterOn", 1.0f},
    {"stutterTails", 1.0f}, {"repeatOn", 1.0f},   {"tapeOn", 1.0f},    {"freezeOn", 1.0f},
    {"diveOn", 1.0f}};

// A voice-like test signal: a gliding harmonic tone with a little breath noise.
struct VoiceSignal
{
    // phase counts cycles and is kept in [0, 1). time and noise persist between fill calls, so
    // consecutive blocks join into one continuous signal.
    double phase = 0.0, time = 0.0;
    unsigned noise = 12345u;
    void fill(juce::AudioBuffer<float>& buffer, double rate)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The fundamental glides between 115 and 165 Hz at 0.7 Hz.
            const double f0 = 140.0 + 25.0 * std::sin(2.0 * 3.14159265 * 0.7 * time);
            phase += f0 / rate;
            phase -= std::floor(phase);
            time += 1.0 / rate;
            double x = 0.0;
            // Eight harmonics at 1/h amplitude give a sawtooth-like spectrum.
            for (int h = 1; h <= 8; ++h)
                x += std::sin(2.0 * 3.14159265 * h * phase) / h;
            // Linear congruential step. Bits 9 to 31 form a 23-bit value, and subtracting 2^22
            // before dividing maps it to [-1, 1): 0 gives -1.0, and 2^22 gives 0.
            noise = noise * 1664525u + 1013904223u;
            const float breath = float(int(noise >> 9) - (1 << 22)) / float(1 << 22);
            const float sample = float(0.25 * x) + 0.02f * breath;
            buffer.setSample(0, i, sample);
            buffer.setSample(1, i, sample);
        }
    }
};

std::unique_ptr<MorthwickProcessor> makeProcessor(int program, double rate)
{
    auto processor = std::make_unique<MorthwickProcessor>();
    if (program == everyStageOn)
    {
        for (const auto& [id, value] : everyStageSettings)
            if (auto* p = processor->parameterState.getParameter(id))
                p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    else
        processor->setCurrentProgram(program);
    // Rate, block size and settings are all in place before prepareToPlay, which comes last.
    processor->setRateAndBufferSizeDetails(rate, block);
    processor->prepareToPlay(rate, block);
    return processor;
}

struct Result
{
    std::string name;
    // runProgram picks the index by rate: 0 at or below 60 kHz, 1 above.
    double realTimeFactor[2] = {0.0, 0.0}; // 48 kHz, 96 kHz
};
// Filled by runProgram and read by main after every run, in program order. Each call overwrites
// its program's entry for its rate, so when a benchmark function runs more than once, the table
// shows the last run.
std::map<int, Result> results;

void runProgram(benchmark::State& state, int program, double rate)
{
    auto processor = makeProcessor(program, rate);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    VoiceSignal signal;
    // The first blocks fill the vocoder and the delay lines.
    for (int i = 0; i < 64; ++i)
    {
        signal.fill(buffer, rate);
        processor->processBlock(buffer, midi);
    }

    // Only processBlock lies between the two clock reads; filling the input is left out. The
    // factor is therefore audio seconds over processing seconds.
    double seconds = 0.0;
    for (auto _ : state)
    {
        signal.fill(buffer, rate);
        const auto start = std::chrono::steady_clock::now();
        processor->processBlock(buffer, midi);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Passing the output to DoNotOptimize keeps the processed block from being treated as
        // unused.
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Example: 1000 iterations at 48 kHz are 512000 samples, about 10.67 s of audio; if processing
    // took 0.1 s in total, the factor is about 107.
    const double audio = double(state.iterations()) * block / rate;
    const double factor = seconds > 0.0 ? audio / seconds : 0.0;
    state.counters["realtime_x"] = factor;
    auto& result = results[program];
    result.name = program == everyStageOn ? "every stage on"
                                          : processor->getProgramName(program).toStdString();
    result.realTimeFactor[rate > 60000.0 ? 1 : 0] = factor;
}

// The engine's memory per instance: the engine itself and what its preparation allocates.
long long engineBytes(double rate)
{
    // The engine is made before the scope opens, so only what prepare allocates lands in
    // scope.bytes(); sizeof adds the structure itself.
    auto engine = std::make_unique<morthwick::VoiceEngine>();
    const morthwick::test::AllocationScope scope;
    engine->prepare(rate, block);
    return (long long)sizeof(morthwick::VoiceEngine) + scope.bytes();
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Programs -1 to 16 give 18 benchmarks per rate.
    for (const double rate : {48000.0, 96000.0})
        for (int program = everyStageOn; program < 17; ++program)
        {
            const std::string label =
                (program == everyStageOn ? std::string("EveryStageOn")
                                         : "Program" + std::to_string(program)) +
                (rate > 60000.0 ? "/96k" : "/48k");
            // The lambda captures program and rate by value, so each registered benchmark keeps
            // its own pair after the loop moves on.
            benchmark::RegisterBenchmark(label.c_str(), [program, rate](benchmark::State& s)
                                         { runProgram(s, program, rate); })
                ->MinTime(0.3);
        }

    benchmark::Initialize(&argc, argv);
    // Arguments Google Benchmark did not consume make main return 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nReal-time factor, stereo, %d-sample blocks, one core:\n", block);
    std::printf("  %-3s %-22s %10s %10s\n", "#", "program", "48 kHz", "96 kHz");
    // heaviest tracks the smallest factor, the program that costs most, and lightest tracks the
    // largest. Starting at 1e30 and 0 lets the first program counted set both.
    double heaviest = 1e30, lightest = 0.0;
    for (const auto& [program, result] : results)
    {
        std::printf("  %-3s %-22s %9.1fx %9.1fx\n",
                    program == everyStageOn ? "-" : std::to_string(program).c_str(),
                    result.name.c_str(), result.realTimeFactor[0], result.realTimeFactor[1]);
        // Leaves out the every-stage row and any program with no 48 kHz factor, for example one
        // run only at 96 kHz.
        if (program != everyStageOn && result.realTimeFactor[0] > 0.0)
        {
            heaviest = std::min(heaviest, result.realTimeFactor[0]);
            lightest = std::max(lightest, result.realTimeFactor[0]);
        }
    }
    // lightest stays 0 when no numbered program has a 48 kHz factor, and then the line is skipped.
    if (lightest > 0.0)
        std::printf("  heaviest program at 48 kHz %.1fx (target 60x), lightest %.1fx (target "
                    "150x)\n",
                    heaviest, lightest);

    std::printf("\nEngine memory per instance (the structure and the buffers prepare sizes):\n");
    // KiB here means bytes divided by 1024.
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        std::printf("  %6.0f Hz: %7.1f KiB\n", rate, double(engineBytes(rate)) / 1024.0);
    return 0;
}
