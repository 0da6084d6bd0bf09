// What the editor costs a host: the built VST3 loaded through the framework's VST3 hosting, in
// fresh processes, on an X display (run it under `xvfb-run -a`).
//
//   BM_FirstOpen          one cold process per repetition: the plug-in is loaded and prepared,
//                         then the host creates the editor, attaches it to a window of its own
//                         and waits until the window shows the painted editor. The time is from
//                         the creation to that first full paint; the counters split it up.
//   BM_ProcessAtRest      one process per repetition that plays blocks in real time on an audio
//                         thread (a busy voice or silence) and reports the share of one core the
//                         whole process used over its measuring time, with one of these in the
//                         host's window:
//                           none      no window at all;
//                           editor    the plug-in's editor;
//                           empty     a plain component of the editor's size: what the host's
//                                     window and the framework's windowing cost by themselves;
//                           animated  the same with an area the size of the eyes repainted with a
//                                     new flat colour every 33 ms: the framework's cost of such an
//                                     animation, without any painting of ours.
//
//   xvfb-run -a -s "-screen 0 1400x1100x24" editor_host_bench [--plugin=Morthwick.vst3]
//       [--seconds=8] [--benchmark_filter=...] [--benchmark_repetitions=...]
//
// The first paint is seen from outside the plug-in: the host reads rows of its window back from
// the display every millisecond and takes the first read that equals the settled window (rows
// clear of the eyes, the flickering title and the meters, which move by themselves).

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::String pluginPath = MORTHWICK_VST3_BUNDLE;
double measuringSeconds = 8.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1.0e-9;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1.0e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ---------------------------------------------------------------------------------------------
// The child process: one measurement, printed as "RESULT name=value ..." on standard output.

struct Loaded
{
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double loadMs = 0.0;

    bool load()
    {
        const double start = nowMs();
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, pluginPath);
        if (types.isEmpty())
            return false;
        juce::String error;
        plugin = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
            return false;
        plugin->enableAllBuses();
        plugin->prepareToPlay(sampleRate, blockSize);
        loadMs = nowMs() - start;
        return true;
    }
};

// The host's own top-level window around the plug-in's editor (or a stand-in).
struct HostWindow : juce::Component
{
    explicit HostWindow(juce::Component& content)
    {
        setOpaque(true);
        addAndMakeVisible(content);
        setSize(content.getWidth(), content.getHeight());
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};

// In place of the editor: a plain opaque component of its size and, when animated, an area the
// size and place of the eyes that a 33 ms timer repaints in a new flat colour each time.
struct StandInEditor : juce::Component, private juce::Timer
{
    static constexpr int editorWidth = 1180;
    static constexpr int editorHeight = 850;
    const juce::Rectangle<int> eyesArea{18, 14, 254, 96};
    int tick = 0;

    explicit StandInEditor(bool animated)
    {
        setOpaque(true);
        setSize(editorWidth, editorHeight);
        if (animated)
            startTimer(33);
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff1d1815u));
        g.setColour(juce::Colour::fromHSV(static_cast<float>(tick % 64) / 64.0f, 0.5f, 0.4f, 1.0f));
        g.fillRect(eyesArea);
    }
    void timerCallback() override
    {
        ++tick;
        repaint(eyesArea);
    }
};

enum class RestingWindow
{
    none,
    editor,
    empty,
    animated
};

const char* restingWindowName(RestingWindow window)
{
    switch (window)
    {
    case RestingWindow::none:
        return "none";
    case RestingWindow::editor:
        return "editor";
    case RestingWindow::empty:
        return "empty";
    case RestingWindow::animated:
        return "animated";
    }
    return "none";
}

// Loading and unloading the plug-in's module while scanning it can leave Xlib's default error
// handler in place, which ends the process on the first harmless error (a virtual display without
// a window manager lacks some of the atoms the framework asks for). A host ignores them.
void ignoreDisplayErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// Rows of a window as the display shows them, read over a connection of our own.
class WindowReader
{
public:
    WindowReader() : display(XOpenDisplay(nullptr)) {}
    ~WindowReader()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool isOpen() const { return display != nullptr; }

    std::vector<juce::uint32> rows(::Window window, const std::vector<int>& ys, int width)
    {
        std::vector<juce::uint32> pixels;
        pixels.reserve(ys.size() * static_cast<size_t>(width / 4 + 1));
        for (int y : ys)
        {
            XImage* image = XGetImage(display, window, 0, y, static_cast<unsigned>(width), 1,
                                      AllPlanes, ZPixmap);
            if (image == nullptr)
                return {};
            // Every fourth pixel keeps a read cheap beside the paint it watches.
            for (int x = 0; x < width; x += 4)
                pixels.push_back(static_cast<juce::uint32>(XGetPixel(image, x, 0) & 0xffffff));
            XDestroyImage(image);
        }
        return pixels;
    }

private:
    Display* display;
};

int childFirstOpen()
{
    juce::ScopedJuceInitialiser_GUI gui;
    Loaded loaded;
    WindowReader reader;
    if (!loaded.load() || !reader.isOpen())
        return 1;

    ignoreDisplayErrors();
    auto* messages = juce::MessageManager::getInstance();
    const double start = nowMs();
    const double cpuAtStart = processCpuSeconds();
    std::unique_ptr<juce::AudioProcessorEditor> editor(loaded.plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return 1;
    const double created = nowMs();
    HostWindow window(*editor);
    window.addToDesktop(0);
    window.setVisible(true);
    const double attached = nowMs();
    const auto nativeWindow = static_cast<::Window>(
        reinterpret_cast<juce::pointer_sized_uint>(window.getPeer()->getNativeHandle()));

    // Rows through the knob sections, the rack and the gap under the modules.
    const int width = std::min(window.getWidth(), 1090);
    const std::vector<int> ys{200, 390, 560, window.getHeight() - 5};
    struct Read
    {
        double time;
        double cpu;
        std::vector<juce::uint32> pixels;
    };
    std::vector<Read> reads;
    reads.reserve(4000);
    while (nowMs() - start < 3000.0)
    {
        messages->runDispatchLoopUntil(1);
        const double cpu = processCpuSeconds();
        reads.push_back({nowMs(), cpu, reader.rows(nativeWindow, ys, width)});
    }
    // Settled: what the window shows after three seconds.
    const auto settled = reader.rows(nativeWindow, ys, width);
    double painted = -1.0;
    double cpuToPaint = 0.0;
    for (const auto& read : reads)
        if (!read.pixels.empty() && read.pixels == settled)
        {
            painted = read.time;
            cpuToPaint = (read.cpu - cpuAtStart) * 1000.0;
            break;
        }
    if (painted < 0.0)
        return 1;

    printf("RESULT open_ms=%.3f create_ms=%.3f attach_ms=%.3f paint_ms=%.3f load_ms=%.3f "
           "open_cpu_ms=%.3f\n",
           painted - start, created - start, attached - created, painted - attached, loaded.loadMs,
           cpuToPaint);
    fflush(stdout);
    editor.reset();
    return 0;
}

// A voice-like input: a buzzy tone whose level swells and falls twice a second.
void fillBusyInput(juce::AudioBuffer<float>& buffer, double& phase, double& swell)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double level = 0.25 + 0.2 * std::sin(swell);
        const double tone = std::sin(phase) + 0.3 * std::sin(3.0 * phase);
        const auto sample = static_cast<float>(level * tone);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample(c, i, sample);
        phase += 2.0 * juce::MathConstants<double>::pi * 180.0 / sampleRate;
        swell += 2.0 * juce::MathConstants<double>::pi * 2.0 / sampleRate;
    }
}

int childAtRest(RestingWindow shown, bool busy)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Loaded loaded;
    if (!loaded.load())
        return 1;
    auto& plugin = *loaded.plugin;

    // Blocks at the pace a sound card asks for them.
    std::atomic<bool> playing{true};
    std::atomic<bool> measuring{false};
    double audioCpu = 0.0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            double swell = 0.0;
            const auto period = std::chrono::duration<double>(blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();
            bool wasMeasuring = false;
            double cpuAtStart = 0.0;
            while (playing.load())
            {
                if (measuring.load() != wasMeasuring)
                {
                    wasMeasuring = !wasMeasuring;
                    if (wasMeasuring)
                        cpuAtStart = threadCpuSeconds();
                    else
                        audioCpu = threadCpuSeconds() - cpuAtStart;
                }
                if (busy)
                    fillBusyInput(buffer, phase, swell);
                else
                    buffer.clear();
                plugin.processBlock(buffer, midi);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(next);
            }
        });

    ignoreDisplayErrors();
    auto* messages = juce::MessageManager::getInstance();
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<HostWindow> hostWindow;
    if (shown == RestingWindow::editor)
    {
        content.reset(plugin.createEditorIfNeeded());
        if (content == nullptr)
        {
            playing = false;
            audio.join();
            return 1;
        }
    }
    else if (shown != RestingWindow::none)
        content = std::make_unique<StandInEditor>(shown == RestingWindow::animated);
    if (content != nullptr)
    {
        hostWindow = std::make_unique<HostWindow>(*content);
        hostWindow->addToDesktop(0);
        hostWindow->setVisible(true);
    }
    // A host's message loop blocks until there is something to do; the measuring window starts
    // past the first open and the first ticks' one-off work.
    struct MeasuringWindow : juce::Timer
    {
        std::atomic<bool>& measuring;
        double settleMs, lengthMs, startMs = 0.0;
        double cpuStart = 0.0, messageCpuStart = 0.0;
        double cpu = 0.0, messageCpu = 0.0, wall = 0.0;
        MeasuringWindow(std::atomic<bool>& m, double settle, double length)
            : measuring(m), settleMs(settle), lengthMs(length)
        {
            startTimer(static_cast<int>(settleMs));
        }
        void timerCallback() override
        {
            if (!measuring.load())
            {
                measuring = true;
                cpuStart = processCpuSeconds();
                messageCpuStart = threadCpuSeconds();
                startMs = nowMs();
                startTimer(static_cast<int>(lengthMs));
                return;
            }
            stopTimer();
            cpu = processCpuSeconds() - cpuStart;
            messageCpu = threadCpuSeconds() - messageCpuStart;
            wall = (nowMs() - startMs) / 1000.0;
            measuring = false;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    } window(measuring, 2000.0, measuringSeconds * 1000.0);
    messages->runDispatchLoop();
    const double cpu = window.cpu;
    const double messageCpu = window.messageCpu;
    const double wall = window.wall;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    playing = false;
    audio.join();
    hostWindow.reset();
    content.reset();
    plugin.releaseResources();
    printf("RESULT core_percent=%.3f message_thread_percent=%.3f audio_thread_percent=%.3f\n",
           100.0 * cpu / wall, 100.0 * messageCpu / wall, 100.0 * audioCpu / wall);
    fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: the benchmarks, each repetition one child process.

std::map<std::string, double> runChild(const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add(
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName());
    command.addArray(arguments);
    command.add("--plugin=" + pluginPath);
    command.add("--seconds=" + juce::String(measuringSeconds));
    juce::ChildProcess child;
    std::map<std::string, double> results;
    if (!child.start(command, juce::ChildProcess::wantStdOut))
        return results;
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(60000);
    for (const auto& line : juce::StringArray::fromLines(output))
    {
        if (!line.startsWith("RESULT "))
            continue;
        for (const auto& pair : juce::StringArray::fromTokens(line.substring(7), " ", ""))
            results[pair.upToFirstOccurrenceOf("=", false, false).toStdString()] =
                pair.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
    }
    return results;
}

void BM_FirstOpen(benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto results = runChild({"--child=open"});
        if (results.count("open_ms") == 0)
        {
            state.SkipWithError("the child process measured nothing (is there a display?)");
            return;
        }
        state.SetIterationTime(results.at("open_ms") / 1000.0);
        for (const char* name : {"create_ms", "attach_ms", "paint_ms", "load_ms", "open_cpu_ms"})
            state.counters[name] = results.at(name);
    }
    state.SetLabel("create + attach + first paint, cold process");
}
BENCHMARK(BM_FirstOpen)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProcessAtRest(benchmark::State& state)
{
    const auto shown = static_cast<RestingWindow>(state.range(0));
    const bool busy = state.range(1) != 0;
    for (auto _ : state)
    {
        juce::StringArray arguments{"--child=rest"};
        arguments.add(juce::String("--window=") + restingWindowName(shown));
        if (busy)
            arguments.add("--busy");
        const auto results = runChild(arguments);
        if (results.count("core_percent") == 0)
        {
            state.SkipWithError("the child process measured nothing (is there a display?)");
            return;
        }
        state.SetIterationTime(measuringSeconds);
        for (const char* name : {"core_percent", "message_thread_percent", "audio_thread_percent"})
            state.counters[name] = results.at(name);
    }
    state.SetLabel(std::string("window: ") + restingWindowName(shown) + ", " +
                   (busy ? "busy output" : "silence"));
}
BENCHMARK(BM_ProcessAtRest)
    ->ArgsProduct({{static_cast<int>(RestingWindow::none), static_cast<int>(RestingWindow::editor),
                    static_cast<int>(RestingWindow::empty),
                    static_cast<int>(RestingWindow::animated)},
                   {1, 0}})
    ->ArgNames({"window", "busy"})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    juce::String childMode;
    auto shown = RestingWindow::none;
    bool busy = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        const juce::String argument(argv[i]);
        if (argument.startsWith("--child="))
            childMode = argument.fromFirstOccurrenceOf("=", false, false);
        else if (argument.startsWith("--plugin="))
            pluginPath = juce::File::getCurrentWorkingDirectory()
                             .getChildFile(argument.fromFirstOccurrenceOf("=", false, false))
                             .getFullPathName();
        else if (argument.startsWith("--seconds="))
            measuringSeconds = argument.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
        else if (argument.startsWith("--window="))
        {
            const auto name = argument.fromFirstOccurrenceOf("=", false, false);
            for (auto window :
                 {RestingWindow::editor, RestingWindow::empty, RestingWindow::animated})
                if (name == restingWindowName(window))
                    shown = window;
        }
        else if (argument == "--busy")
            busy = true;
        else if (argument.isNotEmpty())
            rest.push_back(argv[i]);
    }
    if (childMode == "open")
        return childFirstOpen();
    if (childMode == "rest")
        return childAtRest(shown, busy);

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
