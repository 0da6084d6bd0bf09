// The editor's costs: opening the window (construction and its first full paint at the default
// size), the parts of the artwork rendering, and an open editor at rest (one refresh tick plus
// the painting of the regions the tick marks dirty) with silence and with a full-scale output.
// What the editor costs a host is measured by editor_host_bench.
//
//   editor_bench [--benchmark_filter=...]

#include "EditorInspector.h"
#include "artwork/ArtworkAtWindowScale.h"
#include "artwork/ArtworkBaseImage.h"
#include "artwork/ArtworkRenderer.h"
#include "artwork/ArtworkUpscale.h"
#include "eyes/DemonEyes.h"
#include "pixels/BackgroundTask.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// The default layout's scene, taken from a real editor.
ArtworkScene defaultScene(MorthwickProcessor& processor)
{
    MorthwickEditor editor(processor);
    return artworkScene(EditorInspector{editor}.layout());
}

void paintWhole(MorthwickEditor& editor, juce::Image& frame)
{
    juce::Graphics g(frame);
    editor.paintEntireComponent(g, false);
}

void BM_OpenEditor(benchmark::State& state)
{
    MorthwickProcessor processor;
    juce::Image frame(juce::Image::ARGB, 1180, 850, true);
    for (auto _ : state)
    {
        MorthwickEditor editor(processor);
        paintWhole(editor, frame);
        benchmark::ClobberMemory();
    }
    state.SetLabel("construct + first paint");
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BaseImage(benchmark::State& state)
{
    MorthwickProcessor processor;
    const auto scene = defaultScene(processor);
    const auto threads = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderBaseImage(scene, threads));
}
BENCHMARK(BM_BaseImage)
    ->Arg(1)
    ->Arg(4)
    ->Arg(backgroundThreadCount())
    ->Unit(benchmark::kMillisecond);

// The base image at twice its size: the artwork's own filter on `threads` threads, and for
// comparison the framework's high-quality stretched draw, which it replaced (the same pixels
// within a level).
void BM_Upscale(benchmark::State& state)
{
    MorthwickProcessor processor;
    const auto base = renderBaseImage(defaultScene(processor), backgroundThreadCount());
    const auto threads = static_cast<int>(state.range(0));
    const bool framework = state.range(1) != 0;
    for (auto _ : state)
    {
        if (!framework)
        {
            benchmark::DoNotOptimize(doubledImage(base, threads));
            continue;
        }
        const int w = base.getWidth();
        const int h = base.getHeight();
        juce::Image result(juce::Image::RGB, 2 * w, 2 * h, true);
        {
            juce::Graphics g(result);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImage(base, 0, 0, 2 * w, 2 * h, 0, 0, w, h);
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(framework ? "framework's stretched draw" : "own filter");
}
BENCHMARK(BM_Upscale)
    ->Args({1, 0})
    ->Args({backgroundThreadCount(), 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_BaseImagePlain(benchmark::State& state)
{
    MorthwickProcessor processor;
    const auto scene = defaultScene(processor);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderBaseImagePlain(scene));
}
BENCHMARK(BM_BaseImagePlain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenderArtwork(benchmark::State& state)
{
    MorthwickProcessor processor;
    const auto scene = defaultScene(processor);
    const ArtworkRenderOptions options{state.range(0) != 0, backgroundThreadCount()};
    for (auto _ : state)
        benchmark::DoNotOptimize(renderArtwork(scene, options));
    state.SetLabel(options.plain ? "plain, one thread" : "fast");
}
BENCHMARK(BM_RenderArtwork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The copies the window paints at its own scale, made at its first paint after a rendering.
void BM_WindowScaleCopies(benchmark::State& state)
{
    MorthwickProcessor processor;
    const auto scene = defaultScene(processor);
    const auto images = renderArtwork(scene, {false, backgroundThreadCount()});
    for (auto _ : state)
        benchmark::DoNotOptimize(
            artworkAtWindowScale(images, scene.titleArea, scene.width, scene.height));
}
BENCHMARK(BM_WindowScaleCopies)->Unit(benchmark::kMillisecond);

void BM_TitleOverlay(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(renderTitleOverlay({292, 8, 330, 70}));
}
BENCHMARK(BM_TitleOverlay)->Unit(benchmark::kMillisecond);

// What a resting tick marks dirty at most: the eyes, the title region and the meters (no step
// or module changes while nothing is switched).
std::array<juce::Rectangle<int>, 3> restingDirtyRegions(EditorInspector& inspector)
{
    return {inspector.eyes().getBounds(), inspector.layout().titleFlickerArea,
            inspector.meterArea()};
}

void paintRegion(MorthwickEditor& editor, juce::Image& frame, juce::Rectangle<int> region)
{
    juce::Graphics g(frame);
    g.reduceClipRegion(region);
    editor.paintEntireComponent(g, false);
}

// Keeps the regions a component is asked to repaint, instead of repainting them (installed as
// its cached image, which every repaint of the component goes through).
struct DirtyRegions : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        regions.push_back(area);
        return true;
    }
    void releaseResources() override {}
    std::vector<juce::Rectangle<int>> regions;
};

// One refresh tick and the painting of the regions it marks dirty (a child's repaint, such as
// the eyes', reaches the window as the child's bounds).
void BM_EditorAtRest(benchmark::State& state)
{
    const bool loud = state.range(0) != 0;
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    inspector.stopTimer();
    juce::Image frame(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    // A component that is not visible asks for no repaint.
    editor.setVisible(true);
    // Settle the first tick's one-off repaints.
    inspector.tick();
    std::vector<juce::Rectangle<int>> regions;
    regions.reserve(64);
    std::int64_t regionsPainted = 0;
    for (auto _ : state)
    {
        if (loud)
        {
            processor.inputPeak.store(1.0f);
            processor.outputPeak.store(1.0f);
        }
        // The recorder is the window's while the tick runs; the painting goes straight into the
        // frame.
        auto* window = new DirtyRegions;
        editor.setCachedComponentImage(window);
        inspector.tick();
        regions.assign(window->regions.begin(), window->regions.end());
        editor.setCachedComponentImage(nullptr);

        for (const auto& region : regions)
            if (!region.isEmpty())
                paintRegion(editor, frame, region);
        regionsPainted += static_cast<std::int64_t>(regions.size());
        benchmark::ClobberMemory();
    }
    state.counters["regions"] =
        benchmark::Counter(static_cast<double>(regionsPainted), benchmark::Counter::kAvgIterations);
    state.SetLabel(loud ? "full-scale output" : "silence");
}
BENCHMARK(BM_EditorAtRest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The painting of each region a resting tick marks dirty, on its own.
void BM_PaintRegion(benchmark::State& state)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    inspector.stopTimer();
    juce::Image frame(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    const char* names[] = {"eyes", "title", "meters"};
    const auto region = restingDirtyRegions(inspector)[static_cast<size_t>(state.range(0))];
    for (auto _ : state)
    {
        paintRegion(editor, frame, region);
        benchmark::ClobberMemory();
    }
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_PaintRegion)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The eyes alone, one animation step and its repaint per iteration, as the timer drives them: in
// silence (the glow trembles, the gaze wanders, now and then a blink) and with a full-scale output.
void BM_EyesTick(benchmark::State& state)
{
    const bool loud = state.range(0) != 0;
    const float level = loud ? 1.0f : 0.0f;
    constexpr float tick = 1.0f / 30.0f;
    DemonEyes eyes(7);
    eyes.setBounds(0, 0, 254, 96);
    juce::Image frame(juce::Image::ARGB, eyes.getWidth(), eyes.getHeight(), true);
    const auto paint = [&]
    {
        juce::Graphics g(frame);
        g.fillAll(juce::Colour(0xff100b09u));
        eyes.paintEntireComponent(g, false);
    };
    // Past the opening's first glows, which a running editor has long had.
    for (int i = 0; i < 120; ++i)
    {
        eyes.update(level, tick);
        paint();
    }
    for (auto _ : state)
    {
        eyes.update(level, tick);
        paint();
        benchmark::ClobberMemory();
    }
    state.SetLabel(loud ? "full-scale output" : "silence");
}
BENCHMARK(BM_EyesTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
