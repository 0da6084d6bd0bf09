/*
 * Times the voice engine with Google Benchmark at three levels: whole 512-sample stereo blocks
 * through VoiceEngine::process, a single PhaseVocoder frame, and the FFT that the frame relies on,
 * both as a real round trip and as the bare complex pass. Engine and frame runs take their input
 * from makeTone, built before the timed loop, and report through reportRealtime. That gives a
 * sample count and a realtime_x rate. The FFT runs report time only. Every benchmark is registered
 * with process-wide CPU time.
 */
#include "PhaseVocoder.h"
#include "VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using morthwick::PhaseVocoder;
using morthwick::VoiceEngine;

namespace
{
// One second of a 150 Hz voice-like tone (harmonics to 5 kHz, 1/k), computed once so that the
// timing holds only the engine's work.
std::vector<float> makeTone(double rate)
{
    const int n = static_cast<int>(rate);
    std::vector<float> tone(static_cast<size_t>(n), 0.0f);
    // k runs while 150·k stays below 5000, so harmonics 1 to 33 are summed (33·150 = 4950, 34·150
    // = 5100), each at 0.2/k.
    for (int k = 1; k * 150.0 < 5000.0; ++k)
        for (int i = 0; i < n; ++i)
            tone[static_cast<size_t>(i)] +=
                static_cast<float>(0.2 * std::sin(6.283185307179586 * 150.0 * k * i / rate) / k);
    return tone;
}

// Items count samples, not blocks. kIsRate divides realtime_x by the measured time. For example,
// 1000 iterations of 512 samples at 48000 are 10.67 s of audio, and over 0.1 s of CPU that gives
// realtime_x ≈ 107.
void reportRealtime(benchmark::State& state, double samplesPerIteration, double rate)
{
    state.SetItemsProcessed(
        static_cast<int64_t>(static_cast<double>(state.iterations()) * samplesPerIteration));
    // Seconds of audio per second of CPU time.
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * samplesPerIteration / rate,
                           benchmark::Counter::kIsRate);
}

// process() over stereo blocks of 512 samples.
void runEngineBenchmark(benchmark::State& state, double rate,
                        std::initializer_list<std::pair<const char*, float>> settings)
{
    auto engine = std::make_unique<VoiceEngine>();
    for (const auto& [id, value] : settings)
        engine->setParameter(id, value);
    engine->prepare(rate, 512);
    engine->snapSmoothers();
    const std::vector<float> tone = makeTone(rate);
    const int block = 512;
    std::vector<float> left(block), right(block);
    size_t pos = 0;
    for (auto _ : state)
    {
        // The tone holds exactly one second. At 48000, 93 blocks fit (47616 samples). The next
        // would end at 48128, so pos returns to 0 and the last 384 samples are never used.
        if (pos + block > tone.size())
            pos = 0;
        // Refilling from the tone before every block keeps the input fixed, whatever process
        // leaves in the buffers. Both 2 KiB copies fall inside the timed region.
        std::memcpy(left.data(), tone.data() + pos, block * sizeof(float));
        std::memcpy(right.data(), tone.data() + pos, block * sizeof(float));
        pos += block;
        engine->process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportRealtime(state, block, rate);
}

// One vocoder frame (one hop of audio) with the given main ratio and layer level.
void runFrameBenchmark(benchmark::State& state, double rate, float ratio, float layerGain,
                       float whisper)
{
    auto vocoder = std::make_unique<PhaseVocoder>();
    vocoder->prepare(rate);
    vocoder->mainRatio = ratio;
    vocoder->layerGain = layerGain;
    vocoder->whisperAmount = whisper;
    const std::vector<float> tone = makeTone(rate);
    // The frame is loaded once, and every processFrame call works on this same input. The tone
    // (48000 or 96000 samples) must hold at least fftSize samples.
    std::copy(tone.begin(), tone.begin() + vocoder->fftSize, vocoder->inputFrame.begin());
    for (auto _ : state)
    {
        vocoder->processFrame();
        benchmark::DoNotOptimize(vocoder->outputBuffer.data());
    }
    // One frame is credited with hopSize samples, so realtime_x compares a frame's cost with the
    // duration of one hop.
    reportRealtime(state, vocoder->hopSize, rate);
}

void runFftBenchmark(benchmark::State& state, int size)
{
    morthwick::Fft fft;
    fft.prepare(size);
    std::vector<float> frame(static_cast<size_t>(size)), re(static_cast<size_t>(size / 2 + 1)),
        im(static_cast<size_t>(size / 2 + 1));
    for (int i = 0; i < size; ++i)
        frame[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i));
    for (auto _ : state)
    {
        fft.forwardReal(frame.data(), re.data(), im.data());
        fft.inverseReal(re.data(), im.data(), frame.data());
        // The multiply by 1/size runs inside the timed loop, so it is part of the reported
        // round-trip cost.
        for (auto& v : frame)
            v *= 1.0f / static_cast<float>(size);
        benchmark::DoNotOptimize(frame.data());
    }
}

// The complex transform alone, on data already in bit-reversed order: the real transforms of
// 2048 and 4096 samples run it on 1024 and 2048 points.
void runComplexFftBenchmark(benchmark::State& state, int points)
{
    morthwick::Fft fft;
    // The transform is prepared for twice the point count, so 1024 points use a table prepared for
    // 2048.
    fft.prepare(2 * points);
    std::vector<float> re(static_cast<size_t>(points)), im(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
    {
        re[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i));
        im[static_cast<size_t>(i)] = std::cos(0.03f * static_cast<float>(i));
    }
    for (auto _ : state)
    {
        fft.transformBitReversed(re.data(), im.data(), points);
        // Keeps the values bounded from one iteration to the next.
        for (int i = 0; i < points; ++i)
        {
            re[static_cast<size_t>(i)] *= 1.0f / static_cast<float>(points);
            im[static_cast<size_t>(i)] *= 1.0f / static_cast<float>(points);
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}
} // namespace

static void BM_EngineDefaults48k(benchmark::State& s)
{
    runEngineBenchmark(s, 48000, {});
}
static void BM_EnginePitch7_48k(benchmark::State& s)
{
    runEngineBenchmark(s, 48000, {{"pitch", 7.0f}});
}
static void BM_EngineLayerWhisper48k(benchmark::State& s)
{
    runEngineBenchmark(
        s, 48000, {{"pitch", 7.0f}, {"layerLevel", 0.5f}, {"whisper", 0.3f}, {"formant", 3.0f}});
}
static void BM_EngineDefaults96k(benchmark::State& s)
{
    runEngineBenchmark(s, 96000, {});
}
static void BM_EnginePitch7_96k(benchmark::State& s)
{
    runEngineBenchmark(s, 96000, {{"pitch", 7.0f}});
}
static void BM_VocoderFramePitch7_48k(benchmark::State& s)
{
    // 1.4983071 is 2^(7/12) to the digits shown. The two 48 kHz frame runs and the 96 kHz one
    // share it and differ only in rate, layerGain and whisperAmount.
    runFrameBenchmark(s, 48000, 1.4983071f, 0.0f, 0.0f);
}
static void BM_VocoderFrameLayerWhisper48k(benchmark::State& s)
{
    runFrameBenchmark(s, 48000, 1.4983071f, 0.5f, 0.3f);
}
static void BM_VocoderFramePitch7_96k(benchmark::State& s)
{
    runFrameBenchmark(s, 96000, 1.4983071f, 0.0f, 0.0f);
}
static void BM_RealFftRoundTrip2048(benchmark::State& s)
{
    runFftBenchmark(s, 2048);
}
static void BM_RealFftRoundTrip4096(benchmark::State& s)
{
    runFftBenchmark(s, 4096);
}
static void BM_ComplexFft1024(benchmark::State& s)
{
    runComplexFftBenchmark(s, 1024);
}
static void BM_ComplexFft2048(benchmark::State& s)
{
    runComplexFftBenchmark(s, 2048);
}
// MeasureProcessCPUTime sums CPU time across every thread of the process, so work on any other
// thread is counted too.
BENCHMARK(BM_EngineDefaults48k)->MeasureProcessCPUTime();
BENCHMARK(BM_EnginePitch7_48k)->MeasureProcessCPUTime();
BENCHMARK(BM_EngineLayerWhisper48k)->MeasureProcessCPUTime();
BENCHMARK(BM_EngineDefaults96k)->MeasureProcessCPUTime();
BENCHMARK(BM_EnginePitch7_96k)->MeasureProcessCPUTime();
BENCHMARK(BM_VocoderFramePitch7_48k)->MeasureProcessCPUTime();
BENCHMARK(BM_VocoderFrameLayerWhisper48k)->MeasureProcessCPUTime();
BENCHMARK(BM_VocoderFramePitch7_96k)->MeasureProcessCPUTime();
BENCHMARK(BM_RealFftRoundTrip2048)->MeasureProcessCPUTime();
BENCHMARK(BM_RealFftRoundTrip4096)->MeasureProcessCPUTime();
BENCHMARK(BM_ComplexFft1024)->MeasureProcessCPUTime();
BENCHMARK(BM_ComplexFft2048)->MeasureProcessCPUTime();
