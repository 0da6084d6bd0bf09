// Cost of the blocks in which a performance effect engages: the repeat capture copies up to
// 3.1 s of history and the freeze capture 1 s, inside one sample call. Compared with an
// ordinary block (which holds one vocoder frame at 512 samples) and with the bare copy.

#include "VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using morthwick::PerformanceEffects;
using morthwick::VoiceEngine;

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

enum class Engage
{
    nothing,
    repeatLongest, // 1/4 at 19 bpm: cut to the whole 3.1 s buffer
    repeatSixteenth,
    freeze,
};

struct ToneSource
{
    double phase = 0.0;
    void fill(std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            phase += 150.0 / benchRate;
            phase -= std::floor(phase);
            left[i] = right[i] = static_cast<float>(0.4 * (2.0 * phase - 1.0));
        }
    }
};

void runBlocks(benchmark::State& state, Engage engage)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(benchRate, benchBlock);
    engine->snapSmoothers();
    std::vector<float> left(benchBlock), right(benchBlock);
    ToneSource tone;
    PerformanceEffects& fx = engine->performance;
    fx.hostPlaying = true;
    fx.stutterOn = true;
    fx.stepMask = 0x6C6C;
    fx.repeatLength = 2;
    // Fill the history so the copies move real data.
    for (int i = 0; i < 4 * static_cast<int>(benchRate) / benchBlock; ++i)
    {
        tone.fill(left, right);
        fx.blockPpq = fx.runningPpq;
        engine->process(left.data(), right.data(), benchBlock);
    }
    for (auto _ : state)
    {
        tone.fill(left, right);
        fx.blockPpq = fx.runningPpq;
        switch (engage)
        {
        case Engage::nothing:
            break;
        case Engage::repeatLongest:
        case Engage::repeatSixteenth:
            fx.bpm = engage == Engage::repeatLongest ? 19.0 : 120.0;
            fx.repeatLength = engage == Engage::repeatLongest ? 0 : 2;
            fx.repeatOn = true;
            fx.repeatWasOn = false; // a rising edge at the block's first sample
            break;
        case Engage::freeze:
            fx.freezeOn = true;
            fx.freezeWasOn = false;
            break;
        }
        engine->process(left.data(), right.data(), benchBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * benchBlock);
}

// The copy the longest repeat capture performs, alone: two channels of 148800 samples out of
// the 3.5 s history. With cold caches the copy stands as it does inside a block, where the
// vocoder and the other stages have pushed the history out of the caches since the last
// capture; the warm figure is the lower bound.
void copyLongestLoop(benchmark::State& state, bool cold)
{
    const auto count = static_cast<size_t>(benchRate * 3.1);
    const auto historySize = static_cast<size_t>(benchRate * 3.5);
    std::vector<float> historyLeft(historySize, 0.25f), historyRight(historySize, -0.25f);
    std::vector<float> loopLeft(count), loopRight(count);
    std::vector<float> evict(cold ? 16u << 20 : 0u, 1.0f); // 64 MB, beyond the last-level cache
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            for (size_t i = 0; i < evict.size(); i += 16)
                evict[i] += 1.0f;
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        std::copy_n(historyLeft.data() + 1000, count, loopLeft.data());
        std::copy_n(historyRight.data() + 1000, count, loopRight.data());
        benchmark::DoNotOptimize(loopLeft.data());
        benchmark::DoNotOptimize(loopRight.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

static void BM_BlockOrdinary(benchmark::State& s)
{
    runBlocks(s, Engage::nothing);
}
static void BM_BlockRepeatEngagesLongest(benchmark::State& s)
{
    runBlocks(s, Engage::repeatLongest);
}
static void BM_BlockRepeatEngagesSixteenth(benchmark::State& s)
{
    runBlocks(s, Engage::repeatSixteenth);
}
static void BM_BlockFreezeEngages(benchmark::State& s)
{
    runBlocks(s, Engage::freeze);
}
static void BM_CopyLongestRepeatLoopWarm(benchmark::State& s)
{
    copyLongestLoop(s, false);
}
static void BM_CopyLongestRepeatLoopCold(benchmark::State& s)
{
    copyLongestLoop(s, true);
}

BENCHMARK(BM_BlockOrdinary)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockRepeatEngagesLongest)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockRepeatEngagesSixteenth)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockFreezeEngages)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyLongestRepeatLoopWarm)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyLongestRepeatLoopCold)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
