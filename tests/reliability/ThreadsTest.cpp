// One thread plays blocks without pause while the message thread, for a few seconds, does what
// an editor and a host do meanwhile: moves parameters, chooses programs, saves and restores
// the host state, saves, lists and loads user presets, and takes the meters. Nothing may
// crash, hang or give a non-finite sample. The program also runs under ThreadSanitizer.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

using namespace morthwick::test;

namespace
{
using Clock = std::chrono::steady_clock;

// Seconds of work on the message thread; sanitizers slow everything, not the clock.
double controlSeconds()
{
    if (const char* text = std::getenv("MORTHWICK_THREADS_SECONDS"))
        return std::atof(text);
    return 3.0;
}

// What the run must have done, however slow the machine: it goes on past its seconds until it
// has, and past this many operations more it stops and the checks below fail.
constexpr int leastOperations = 200;
constexpr long leastBlocks = 20;
constexpr int mostOperationsBeyond = 100000;

// No block played for this long: the audio thread is taken to hang.
constexpr auto stallLimit = std::chrono::seconds(60);

struct AudioThread
{
    explicit AudioThread(MorthwickProcessor& p) : processor(p) {}

    void run()
    {
        juce::AudioBuffer<float> buffer(2, 1024);
        juce::MidiBuffer midi;
        std::mt19937 random(7);
        double phase = 0.0;
        while (!stop.load())
        {
            const int n = std::uniform_int_distribution<int>(1, 1024)(random);
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                phase += 2.0 * juce::MathConstants<double>::pi * 180.0 / 48000.0;
                const float tone = float(0.4 * std::sin(phase) + 0.1 * std::sin(3.1 * phase));
                buffer.setSample(0, i, tone);
                buffer.setSample(1, i, -tone);
            }
            processor.processBlock(buffer, midi);
            if (!(peakOrInfinity(buffer, 2, n) <= 1.2f))
                ++badBlocks;
            ++blocks;
        }
    }

    MorthwickProcessor& processor;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> badBlocks{0};
};
} // namespace

TEST(Threads, ControlOnTheMessageThreadWhileBlocksPlay)
{
    TemporaryHome home; // before anything asks for the preset folder
    MorthwickProcessor processor;
    ASSERT_TRUE(prepareAsHost(processor, Layout::stereoToStereo, 48000.0, 1024));

    AudioThread audio(processor);
    std::thread player([&] { audio.run(); });

    std::mt19937 random(99);
    const auto parameters = rangedParameters(processor);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    int operations = 0, presetsLoaded = 0;
    long lastBlocks = 0;
    auto lastProgress = Clock::now();
    bool stalled = false;

    const auto end = Clock::now() + std::chrono::duration<double>(controlSeconds());
    int operationsBeyond = 0;
    while (Clock::now() < end || ((operations < leastOperations ||
                                   audio.blocks.load() < leastBlocks || presetsLoaded == 0) &&
                                  ++operationsBeyond < mostOperationsBeyond))
    {
        switch (std::uniform_int_distribution<int>(0, 9)(random))
        {
        case 0:
        case 1:
        case 2:
            for (int k = 0; k < 8; ++k)
            {
                auto* parameter = parameters[size_t(random() % parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost(randomLegalValue(*parameter, random));
                parameter->endChangeGesture();
            }
            break;
        case 3:
            processor.setCurrentProgram(int(random() % 17));
            break;
        case 4:
            processor.getStateInformation(state);
            break;
        case 5:
            processor.setStateInformation(state.getData(), int(state.getSize()));
            break;
        case 6:
            EXPECT_TRUE(
                processor.saveUserPreset("Thread Preset " + juce::String(int(random() % 4))));
            break;
        case 7:
        {
            const auto files = MorthwickProcessor::findUserPresets();
            if (!files.isEmpty())
                presetsLoaded +=
                    processor.loadUserPreset(files[int(random() % unsigned(files.size()))]);
            break;
        }
        case 8:
            // What the editor's timer reads.
            processor.inputPeak.exchange(0.0f);
            processor.outputPeak.exchange(0.0f);
            (void)processor.currentStutterStep.load();
            (void)processor.changeCounter.load();
            (void)processor.getCurrentPresetName();
            (void)processor.getProgramName(processor.getCurrentProgram());
            break;
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            break;
        }
        ++operations;

        const long blocks = audio.blocks.load();
        if (blocks != lastBlocks)
        {
            lastBlocks = blocks;
            lastProgress = Clock::now();
        }
        else if (Clock::now() - lastProgress > stallLimit)
        {
            stalled = true;
            break;
        }
    }

    audio.stop = true;
    player.join();

    std::cout << audio.blocks.load() << " blocks played during " << operations
              << " control operations (" << presetsLoaded << " preset loads)\n";
    EXPECT_FALSE(stalled) << "the audio thread played no block for " << stallLimit.count() << " s";
    EXPECT_EQ(audio.badBlocks.load(), 0) << "of " << audio.blocks.load() << " blocks";
    EXPECT_GE(audio.blocks.load(), leastBlocks);
    EXPECT_GE(operations, leastOperations);
    EXPECT_GT(presetsLoaded, 0);
    EXPECT_TRUE(findParameterOutOfRange(processor).empty()) << findParameterOutOfRange(processor);
}
