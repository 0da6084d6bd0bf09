#include "VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using morthwick::VoiceEngine;

namespace
{
struct Setting
{
    const char* id;
    float value;
};

// Every voice-chain stage switched on, with the reverb's network and the delay's
// saturation running and the shared generator drawn by rasp, "Radio", "Analog" and lo-fi.
const Setting everyStageOn[] = {
    {"inputDb", 3},          {"pitch", 4},         {"formant", 2},         {"whisper", 0.2f},
    {"layerPitch", -12},     {"layerFormant", -2}, {"layerLevel", 0.5f},   {"growl", 0.5f},
    {"rasp", 0.4f},          {"ringMix", 0.3f},    {"ringFreq", 90},       {"distType", 3},
    {"distDrive", 0.6f},     {"filterType", 1},    {"cutoff", 3500},       {"resonance", 0.5f},
    {"wobble", 0.4f},        {"legion", 0.6f},     {"legionSpread", 0.7f}, {"reverseMix", 0.4f},
    {"reverseLength", 0.3f}, {"delayMix", 0.5f},   {"delayTime", 220},     {"delayFeedback", 0.6f},
    {"delayType", 2},        {"reverbMix", 0.5f},  {"reverbSize", 0.4f},   {"lofi", 0.6f},
    {"lofiNoise", 0.5f},     {"mix", 0.9f},        {"outputDb", 0},
};

// Bytes the heap holds for one prepared engine (the structure and every buffer), measured as
// the growth of glibc's in-use total; 0 where that figure is not available.
double preparedEngineBytes(double rate)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const auto inUse = []
    {
        const auto info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    const double before = inUse();
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(rate, 512);
    return inUse() - before;
#else
    (void)rate;
    return 0.0;
#endif
}

// Processes stereo blocks of a harmonic tone with every stage on and reports the real-time
// factor (seconds of audio per second of CPU time) and the engine's heap size.
void runEveryStageOn(benchmark::State& state, double rate)
{
    auto engine = std::make_unique<VoiceEngine>();
    for (const auto& s : everyStageOn)
        engine->setParameter(s.id, s.value);
    engine->prepare(rate, 512);
    engine->snapSmoothers();
    const int block = 512;
    std::vector<float> left(block), right(block);
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            phase += 150.0 / rate;
            phase -= std::floor(phase);
            left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
                static_cast<float>(0.4 * (2.0 * phase - 1.0));
        }
        engine->process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    state.counters["engine_MiB"] = preparedEngineBytes(rate) / (1024.0 * 1024.0);
}
} // namespace

static void BM_EngineEveryStageOn48k(benchmark::State& s)
{
    runEveryStageOn(s, 48000);
}
static void BM_EngineEveryStageOn96k(benchmark::State& s)
{
    runEveryStageOn(s, 96000);
}
BENCHMARK(BM_EngineEveryStageOn48k)->MeasureProcessCPUTime();
BENCHMARK(BM_EngineEveryStageOn96k)->MeasureProcessCPUTime();
