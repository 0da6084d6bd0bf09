#include "VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using morthwick::VoiceEngine;

namespace
{
// Processes stereo blocks of a harmonic tone and reports the real-time factor: seconds of
// audio processed per second of CPU time.
void runEngineBenchmark(benchmark::State& state, double rate,
                        std::initializer_list<std::pair<const char*, float>> settings)
{
    auto engine = std::make_unique<VoiceEngine>();
    for (const auto& [id, value] : settings)
        engine->setParameter(id, value);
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
            left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = static_cast<float>(0.4 * (2.0 * phase - 1.0));
        }
        engine->process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_EngineDefaults48k(benchmark::State& s) { runEngineBenchmark(s, 48000, {}); }
static void BM_EnginePitch7_48k(benchmark::State& s) { runEngineBenchmark(s, 48000, {{"pitch", 7.0f}}); }
static void BM_EnginePitch7_96k(benchmark::State& s) { runEngineBenchmark(s, 96000, {{"pitch", 7.0f}}); }
BENCHMARK(BM_EngineDefaults48k)->MeasureProcessCPUTime();
BENCHMARK(BM_EnginePitch7_48k)->MeasureProcessCPUTime();
BENCHMARK(BM_EnginePitch7_96k)->MeasureProcessCPUTime();
