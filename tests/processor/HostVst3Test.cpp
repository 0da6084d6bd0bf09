// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host would, and checks
// what a host sees: identity, parameters, value texts, latency, the dry path and the bypass.

#include "HostPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The 64 own parameter names in the order the host must list them; the order test compares each
// index against this table, so a rename or reorder of the plug-in's parameters has to be made here
// as well.
const char* const parameterNames[64] = {
    "Input",
    "Pitch",
    "Formant",
    "Whisper",
    "Layer Pitch",
    "Layer Formant",
    "Layer Level",
    "Growl",
    "Rasp",
    "Ring Mix",
    "Ring Freq",
    "Distortion Type",
    "Distortion Drive",
    "Filter Type",
    "Cutoff",
    "Resonance",
    "Wobble",
    "Legion",
    "Legion Spread",
    "Reverse Mix",
    "Reverse Length",
    "Delay Mix",
    "Delay Time",
    "Delay Feedback",
    "Delay Type",
    "Reverb Mix",
    "Reverb Size",
    "Lo-Fi",
    "Lo-Fi Noise",
    "Dry/Wet",
    "Stutter On",
    "Stutter Rate",
    "Stutter Steps",
    "Stutter Depth",
    "Stutter Smooth",
    "Stutter Tails",
    "Stutter Step 1",
    "Stutter Step 2",
    "Stutter Step 3",
    "Stutter Step 4",
    "Stutter Step 5",
    "Stutter Step 6",
    "Stutter Step 7",
    "Stutter Step 8",
    "Stutter Step 9",
    "Stutter Step 10",
    "Stutter Step 11",
    "Stutter Step 12",
    "Stutter Step 13",
    "Stutter Step 14",
    "Stutter Step 15",
    "Stutter Step 16",
    "Repeat On",
    "Repeat Length",
    "Repeat Drop",
    "Tape Stop On",
    "Tape Stop Time",
    "Freeze On",
    "Freeze Size",
    "Freeze Mix",
    "Dive On",
    "Dive Amount",
    "Dive Time",
    "Output",
};

// Used both as the block size given to prepareToPlay and as the largest chunk run() hands to
// processBlock.
constexpr int blockSize = 512;

// Each test starts from a plug-in loaded at 44.1 kHz with 512-sample blocks; a fatal failure
// inside load stops the test before its body runs.
struct Vst3HostTest : ::testing::Test, morthwick::test::LoadedPlugin
{
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(44100.0, blockSize)); }

    void TearDown() override
    {
        // SetUp may have failed before a plug-in existed, so resources are released only when
        // there is one.
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    // The plug-in announces a new latency with an asynchronous restart request, as VST3
    // plug-ins do; a host learns it once its message loop has run.
    int latencyAfterPrepare(double sampleRate)
    {
        plugin->prepareToPlay(sampleRate, blockSize);
        // The plug-in's latency is 2048 samples up to 60 kHz and 4096 above it, so 44100 gives
        // 2048 and 96000 gives 4096.
        const auto expected = sampleRate > 60000.0 ? 4096 : 2048;
        // However long a busy machine takes to run the messages, up to a limit far beyond that.
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000u;
        // Runs the message loop in 10 ms slices until the latency matches. On giving up it returns
        // whatever latency is reported, so the caller's EXPECT shows the real value rather than a
        // timeout.
        while (plugin->getLatencySamples() != expected &&
               juce::Time::getMillisecondCounter() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return plugin->getLatencySamples();
    }

    // Matches the name truncated to 100 characters and returns the first match. A missing name
    // records a failure and returns null, which is why callers check the pointer.
    juce::AudioProcessorParameter* parameter(const juce::String& name)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName(100) == name)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    // Runs the given mono signal through both input channels, returns both output channels.
    std::array<std::vector<float>, 2> run(const std::vector<float>& input)
    {
        std::array<std::vector<float>, 2> out;
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        // Feeds the input in chunks of at most blockSize. For example, 1000 samples become one
        // block of 512 and one of 488. The buffer is resized without reallocating and without
        // keeping old contents.
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const int n = int(std::min<size_t>(blockSize, input.size() - start));
            buffer.setSize(2, n, false, false, true);
            // The same mono input goes into both channels; processBlock works in place, and each
            // channel's result is appended to its output.
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input.data() + start, n);
            plugin->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), buffer.getReadPointer(c),
                                      buffer.getReadPointer(c) + n);
        }
        return out;
    }
};

// Returns the first index holding the largest magnitude, or 0 for an empty signal.
size_t indexOfPeak(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}
} // namespace

TEST_F(Vst3HostTest, IdentityAsTheHostSeesIt)
{
    const auto& description = *types[0];
    EXPECT_EQ(description.name, "Morthwick");
    EXPECT_EQ(description.manufacturerName, "Thornquill");
    EXPECT_EQ(description.category, "Fx|Pitch|Shift");
    EXPECT_EQ(description.version, "1.4.1");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(plugin->getName(), "Morthwick");
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_NEAR(plugin->getTailLengthSeconds(), 15.0, 1e-9);
}

TEST_F(Vst3HostTest, SixtyFourParametersInOrderThenJuceOwn)
{
    const auto& parameters = plugin->getParameters();
    // At least 65: the 64 own parameters plus JUCE's bypass.
    ASSERT_GE(parameters.size(), 65);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(parameters[i]->getName(100), parameterNames[i]) << "index " << i;

    juce::StringArray extra;
    for (int i = 64; i < parameters.size(); ++i)
        extra.add(parameters[i]->getName(100));
    EXPECT_EQ(extra[0], "Bypass");
    // JUCE adds a Program parameter only when the plug-in reports more than one program.
    if (plugin->getNumPrograms() > 1)
        EXPECT_EQ(extra, juce::StringArray("Bypass", "Program"));
    else
        EXPECT_EQ(extra, juce::StringArray("Bypass"));
    // The bypass must sit right after the own parameters, at index 64.
    EXPECT_EQ(plugin->getBypassParameter(), parameters[64]);
}

TEST_F(Vst3HostTest, ValueTextsThroughTheHost)
{
    struct Case
    {
        const char* name;
        float normalised;
        const char* text;
    };
    const Case cases[] = {
        {"Pitch", 0.75f, "+12.0 st"},       {"Pitch", 0.5f, "0.0 st"},
        {"Cutoff", 0.5f, "1.5 kHz"},        {"Stutter Smooth", 0.5f, "5.0 ms"},
        {"Whisper", 0.45f, "45%"},          {"Output", 0.75f, "0.0 dB"},
        {"Tape Stop Time", 0.5f, "0.80 s"}, {"Distortion Type", 0.75f, "Radio"},
        {"Ring Freq", 0.5f, "150 Hz"},      {"Delay Time", 0.5f, "300 ms"},
    };
    for (const auto& c : cases)
    {
        if (auto* p = parameter(c.name))
        {
            // Each case checks one text that a normalised value formats to. For example, Pitch at
            // 0.75 must read "+12.0 st" and at 0.5 "0.0 st".
            EXPECT_EQ(p->getText(c.normalised, 128), c.text) << c.name;
        }
    }

    // The reverse direction: parsing the text must give back the normalised value it came from.
    if (auto* cutoff = parameter("Cutoff"))
    {
        EXPECT_NEAR(cutoff->getValueForText("1.5 kHz"), 0.5f, 1e-4f);
    }
    if (auto* whisper = parameter("Whisper"))
    {
        EXPECT_NEAR(whisper->getValueForText("45%"), 0.45f, 1e-6f);
    }
    if (auto* pitch = parameter("Pitch"))
    {
        EXPECT_NEAR(pitch->getValueForText("+12.0 st"), 0.75f, 1e-6f);
    }
}

TEST_F(Vst3HostTest, LatencyAfterPrepare)
{
    // Preparing again after a release, at a higher rate and then back, checks that the latency
    // follows the rate both ways.
    EXPECT_EQ(latencyAfterPrepare(44100.0), 2048);
    plugin->releaseResources();
    EXPECT_EQ(latencyAfterPrepare(96000.0), 4096);
    plugin->releaseResources();
    EXPECT_EQ(latencyAfterPrepare(44100.0), 2048);
}

TEST_F(Vst3HostTest, DryImpulseArrivesExactlyLatencyLater)
{
    auto* mix = parameter("Dry/Wet");
    ASSERT_NE(mix, nullptr);
    // Fully dry, so the output should be nothing but the input delayed by the latency.
    mix->setValueNotifyingHost(0.0f);
    const int latency = latencyAfterPrepare(44100.0);
    ASSERT_EQ(latency, 2048);

    // Let the dry/wet smoothing settle on silence first.
    run(std::vector<float>(44100, 0.0f));

    // With 2048 + 4096 = 6144 samples and an impulse at sample 0, the peak must land at sample
    // 2048 with its height kept. Every other sample must stay below 1e-3.
    std::vector<float> input(size_t(latency + 4096), 0.0f);
    input[0] = 0.5f;
    const auto out = run(input);
    for (const auto& channel : out)
    {
        const size_t at = indexOfPeak(channel);
        EXPECT_EQ(at, size_t(latency));
        EXPECT_NEAR(channel[at], 0.5f, 1e-3f);
        float rest = 0.0f;
        for (size_t i = 0; i < channel.size(); ++i)
            if (i != at)
                rest = std::max(rest, std::abs(channel[i]));
        EXPECT_LT(rest, 1e-3f);
    }
}

TEST_F(Vst3HostTest, HostBypassDelaysByTheLatency)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    const int latency = latencyAfterPrepare(44100.0);
    ASSERT_EQ(latency, 2048);
    // Eight silent blocks of 512 run first, so the switch into bypass is complete before the
    // impulse is sent.
    bypass->setValueNotifyingHost(1.0f);
    run(std::vector<float>(size_t(8 * blockSize), 0.0f));

    std::vector<float> input(size_t(latency + 2048), 0.0f);
    // An impulse at sample 100 must come out at 100 + 2048 = 2148, unchanged in value, as the
    // bypassed path still delays by the latency.
    input[100] = -0.8f;
    const auto out = run(input);
    for (const auto& channel : out)
    {
        EXPECT_EQ(indexOfPeak(channel), size_t(100 + latency));
        EXPECT_FLOAT_EQ(channel[size_t(100 + latency)], -0.8f);
    }
}

TEST_F(Vst3HostTest, OutputStaysFiniteForRandomSettings)
{
    plugin->prepareToPlay(48000.0, blockSize);
    // The fixed seed makes every run draw the same settings and input, so a failing round can be
    // repeated.
    juce::Random random(20240611);
    std::vector<float> input(size_t(16 * blockSize));
    for (int round = 0; round < 6; ++round)
    {
        const auto& parameters = plugin->getParameters();
        // Only the own parameters are randomised; bypass and program are left alone.
        for (int i = 0; i < 64; ++i)
            parameters[i]->setValueNotifyingHost(random.nextFloat());
        for (auto& v : input)
            v = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        const auto out = run(input);
        for (const auto& channel : out)
            for (float v : channel)
            {
                ASSERT_TRUE(std::isfinite(v)) << "round " << round;
                // The input stays within ±0.5, and any setting may raise it by at most a factor of
                // 2.5 before it fails this bound.
                ASSERT_LE(std::abs(v), 1.25f) << "round " << round;
            }
    }
}
