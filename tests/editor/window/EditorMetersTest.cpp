// The IN and OUT meters: how they take the audio thread's peaks, fall back, and which of their
// 18 segments light for a level.

#include "AllocationCounter.h"
#include "LiveEditorSupport.h"
#include "Watchdog.h"
#include "artwork/ArtworkAtWindowScale.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace live;

namespace
{
// Room for the default 54 x 118 meter area, which gives two meters of 22 x 110.
const juce::Rectangle<int> testMeterArea{8, 8, 54, 118};

juce::Image paintOverChildren(MorthwickEditor& editor,
                              juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::ARGB, 80, 140, true);
    juce::Graphics g(image);
    g.fillAll(background);
    editor.paintOverChildren(g);
    return image;
}

int litOutput(MorthwickEditor& editor)
{
    return countLit(litSegments(paintOverChildren(editor), outMeterBounds(testMeterArea)));
}

int litInput(MorthwickEditor& editor)
{
    return countLit(litSegments(paintOverChildren(editor), inMeterBounds(testMeterArea)));
}

class Meters : public LiveEditorTest
{
protected:
    void SetUp() override
    {
        LiveEditorTest::SetUp();
        open();
        ui().meterAreaRef() = testMeterArea;
    }
};
} // namespace

TEST(LevelMeter, LightsTheSegmentsOfTheLevel)
{
    struct Case
    {
        float level;
        int lit;
    };
    const auto fromDb = [](float db) { return std::pow(10.0f, db / 20.0f); };
    const Case cases[] = {
        {0.0f, 0},
        {-0.5f, 0},
        {std::nanf(""), 0},
        {1.0e-9f, 0},
        {fromDb(-45.5f), 0},  // just below the first segment (-45.34 dB)
        {fromDb(-45.2f), 1},  // just above it
        {fromDb(-6.0f), 15},  // a sine peaking at -6 dB
        {fromDb(-0.01f), 17}, // the top segment needs full scale within 0.005 dB
        {fromDb(-0.004f), 18},
        {1.0f, 18},
        {2.0f, 18},
        {std::numeric_limits<float>::infinity(), 18},
    };

    const juce::Rectangle<float> bounds{4.0f, 4.0f, 22.0f, 110.0f};
    for (const auto& c : cases)
    {
        juce::Image image(juce::Image::ARGB, 30, 120, true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colours::black);
            EditorInspector::drawLevelMeter(g, bounds, c.level, "OUT");
        }
        const auto segments = litSegments(image, bounds);
        EXPECT_EQ(countLit(segments), c.lit) << "level " << c.level;
        // Lit segments are always the lowest ones.
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(segments[size_t(i)], i < c.lit)
                << "level " << c.level << " segment " << i + 1;
    }
}

TEST(LevelMeter, SegmentsAreColouredByHeight)
{
    const juce::Rectangle<float> bounds{4.0f, 4.0f, 22.0f, 110.0f};
    juce::Image image(juce::Image::ARGB, 30, 120, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        EditorInspector::drawLevelMeter(g, bounds, 1.0f, "IN");
    }
    // Segment centres: the well is 96 px high, the pitch 92 / 18 px.
    const auto pixelOf = [&](int segment)
    {
        const auto pitch = 92.0f / 18.0f;
        const auto y = 4.0f + 96.0f - 2.0f - float(segment) * pitch + (pitch - 1.5f) / 2.0f;
        return image.getPixelAt(15, int(y));
    };
    EXPECT_EQ(pixelOf(1).getARGB(), 0xffbaad90u);
    EXPECT_EQ(pixelOf(14).getARGB(), 0xffbaad90u);
    EXPECT_EQ(pixelOf(15).getARGB(), EditorPalette::brass.getARGB());
    EXPECT_EQ(pixelOf(16).getARGB(), EditorPalette::brass.getARGB());
    EXPECT_EQ(pixelOf(17).getARGB(), EditorPalette::flame.getARGB());
    EXPECT_EQ(pixelOf(18).getARGB(), EditorPalette::flame.getARGB());
    // Below the first segment the dark well shows.
    EXPECT_EQ(image.getPixelAt(15, 98).getARGB(), 0xff0c0a08u);
}

TEST_F(Meters, FullScaleMeterGoesDarkOnThe33rdSilentTick)
{
    processor->inputPeak = 1.0f;
    processor->outputPeak = 1.0f;
    ui().tick();
    EXPECT_EQ(litInput(*editor), 18);
    EXPECT_EQ(litOutput(*editor), 18);

    int previous = 18;
    for (int tick = 1; tick <= 33; ++tick)
    {
        ui().tick();
        const int lit = litOutput(*editor);
        EXPECT_LE(lit, previous) << "tick " << tick;
        EXPECT_EQ(litInput(*editor), lit) << "tick " << tick;
        if (tick < 33)
        {
            EXPECT_GE(lit, 1) << "dark too early, on tick " << tick;
        }
        else
        {
            EXPECT_EQ(lit, 0) << "still lit on tick 33";
        }
        previous = lit;
    }
}

TEST_F(Meters, SteadySineAtMinus6DbHoldsFifteenSegments)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    processor->prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 441.0 / sampleRate;

    for (int tick = 0; tick < 40; ++tick)
    {
        // About 33 ms of audio between ticks.
        for (int block = 0; block < 3; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = float(0.5 * std::sin(phase));
                buffer.setSample(0, i, sample);
                buffer.setSample(1, i, sample);
                phase += step;
            }
            processor->processBlock(buffer, midi);
        }
        ui().tick();
        if (tick >= 2)
        {
            ASSERT_EQ(litInput(*editor), 15) << "tick " << tick;
        }
    }
    processor->releaseResources();
}

TEST_F(Meters, TakingAPeakResetsIt)
{
    processor->outputPeak = 0.5f;
    processor->inputPeak = 0.25f;
    ui().tick();
    EXPECT_EQ(processor->outputPeak.load(), 0.0f);
    EXPECT_EQ(processor->inputPeak.load(), 0.0f);
    EXPECT_EQ(ui().outputMeter(), 0.5f);
    EXPECT_EQ(ui().inputMeter(), 0.25f);

    // Falls by 0.85 a tick, and jumps at once to a higher peak.
    ui().tick();
    EXPECT_FLOAT_EQ(ui().outputMeter(), 0.425f);
    processor->outputPeak = 0.7f;
    ui().tick();
    EXPECT_EQ(ui().outputMeter(), 0.7f);
    // A peak below the falling level does not stop the fall.
    processor->outputPeak = 0.1f;
    ui().tick();
    EXPECT_FLOAT_EQ(ui().outputMeter(), 0.595f);
}

// A writer that, like the audio thread, raises the peak whenever the editor has taken it: every
// peak it raises must be seen by exactly one tick. Reading and resetting in two steps would lose
// those raised in between.
TEST_F(Meters, NoPeakRaisedBetweenTicksIsLost)
{
    constexpr int peaks = 3000;
    std::atomic<bool> done{false};
    std::atomic<bool> giveUp{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < peaks && !giveUp; ++i)
            {
                while (processor->inputPeak.load() != 0.0f && !giveUp)
                    std::this_thread::yield();
                processor->inputPeak.store(1.0f);
            }
            done = true;
        });

    int seen = 0;
    {
        // A tick that never resets the peak would leave the writer waiting for ever.
        const morthwick::test::Watchdog watchdog("the writer of 3000 peaks",
                                                 [&] { giveUp = true; });
        while (!done)
        {
            ui().tick();
            seen += ui().inputMeter() == 1.0f ? 1 : 0;
        }
    }
    writer.join();
    ui().tick();
    seen += ui().inputMeter() == 1.0f ? 1 : 0;
    EXPECT_FALSE(giveUp) << "the peaks were not taken: " << seen << " of " << peaks << " seen";
    EXPECT_EQ(seen, peaks);
}

TEST_F(Meters, ZeroMeterAreaDrawsNothing)
{
    ui().inputMeter() = 1.0f;
    ui().outputMeter() = 1.0f;
    const auto background = juce::Colour(0xff203040u);
    const auto blank = [&]
    {
        juce::Image image(juce::Image::ARGB, 80, 140, true);
        juce::Graphics g(image);
        g.fillAll(background);
        return image;
    }();

    EXPECT_FALSE(pixelprobe::sameBytes(paintOverChildren(*editor, background), blank));
    for (const auto area : {juce::Rectangle<int>(8, 8, 0, 118), juce::Rectangle<int>(8, 8, 54, 0),
                            juce::Rectangle<int>(8, 8, -5, 118)})
    {
        ui().meterAreaRef() = area;
        EXPECT_TRUE(pixelprobe::sameBytes(paintOverChildren(*editor, background), blank))
            << area.toString();
    }
}

TEST_F(Meters, TickRepaintsTheMeterAreaOnlyWhenItHasASize)
{
    auto& recorder = recordRepaints(*editor);
    processor->outputPeak = 1.0f;
    ui().tick();
    EXPECT_TRUE(recorder.asked(testMeterArea));

    ui().meterAreaRef() = {8, 8, 0, 118};
    recorder.clear();
    processor->outputPeak = 0.5f;
    ui().tick();
    for (const auto& region : recorder.regions)
        EXPECT_FALSE(region.getX() == 8 && region.getY() == 8) << region.toString();
}

// A region whose pixels would come out the same is not repainted: the meters when neither meter
// lights another number of segments, the title when its flickering copy keeps its alpha.
TEST_F(Meters, TickRepaintsTheMetersAndTheTitleOnlyWhenTheyWouldLookDifferent)
{
    auto& recorder = recordRepaints(*editor);
    const auto t = ui().titleArea();
    const juce::Rectangle<int> titleRegion{t.getX() - 4, t.getY() - 4, t.getWidth() + 8,
                                           t.getHeight() + 22};
    const auto fromDb = [](float db) { return std::pow(10.0f, db / 20.0f); };
    int meterRepaints = 0;
    int titleRepaints = 0;
    // A burst, its fall to silence and a long silence, with the flicker's random firings.
    for (int tick = 0; tick < 200; ++tick)
    {
        if (tick < 10)
            processor->outputPeak = fromDb(-3.0f * static_cast<float>(tick));
        const int litBefore = litOutput(*editor);
        const auto alphaBefore = titleAlpha(ui().flicker());
        recorder.clear();
        ui().tick();
        const bool metersChanged = litOutput(*editor) != litBefore;
        const bool titleChanged = titleAlpha(ui().flicker()) != alphaBefore;
        EXPECT_EQ(recorder.asked(testMeterArea), metersChanged) << "tick " << tick;
        EXPECT_EQ(recorder.asked(titleRegion), titleChanged) << "tick " << tick;
        meterRepaints += metersChanged ? 1 : 0;
        titleRepaints += titleChanged ? 1 : 0;
    }
    // The fall takes about 33 ticks through 18 segments; after it the meters stay dark.
    EXPECT_GE(meterRepaints, 10);
    EXPECT_LE(meterRepaints, 40);
    // A firing flicker fades out within about nine ticks; silence fires on about 4 % of them.
    EXPECT_LT(titleRepaints, 150);
}

// The meters lie over every child, so without this they would light up on top of a dialog.
TEST_F(Meters, NoMetersWhileADialogIsShown)
{
    processor->inputPeak = 1.0f;
    processor->outputPeak = 1.0f;
    ui().tick();
    ASSERT_EQ(litOutput(*editor), 18);

    ui().showMessage("SAVE PRESET", "Please enter a name for the preset.");
    ASSERT_NE(ui().activeDialog(), nullptr);
    const auto blank = [&]
    {
        juce::Image image(juce::Image::ARGB, 80, 140, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        return image;
    }();
    EXPECT_TRUE(pixelprobe::sameBytes(paintOverChildren(*editor), blank));

    answer(0);
    ASSERT_EQ(ui().activeDialog(), nullptr);
    processor->outputPeak = 1.0f;
    ui().tick();
    EXPECT_EQ(litOutput(*editor), 18);
}

// Thirty ticks a second for as long as the window is open: in the steady state a tick only
// reads, compares and asks for repaints.
TEST_F(Meters, SteadyTickAllocatesNothing)
{
    processor->currentStutterStep = 2;
    for (int tick = 0; tick < 3; ++tick)
        ui().tick();

    int allocations = 0;
    for (int tick = 0; tick < 30; ++tick)
    {
        processor->outputPeak = 0.5f;
        processor->inputPeak = 0.25f;
        const morthwick::test::AllocationScope scope;
        ui().tick();
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0);
}
