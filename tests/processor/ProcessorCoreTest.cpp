/*
 * Tests for the processor that drive it through prepareToPlay, processBlock and
 * processBlockBypassed with made-up buffers, then read back latency, accepted bus layouts, host
 * tempo handling, meters, the bypass delay and the values the engine received. The helpers build
 * test signals, set parameters by plain value, and feed whole signals through block by block while
 * collecting the output. Each ProcessorTest gets a fresh processor and a stereo 512-sample buffer.
 * Tests that check engine or performance fields run at least one block first, because those fields
 * are read after processing.
 */
#include "MorthwickProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Default sample rate for prepare and the rate sine() is built for; a processor prepared at
// another rate still gets samples computed for 48 kHz.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Turns the plain value into the parameter's 0..1 range before setting it. The ASSERT returns only
// from this helper on an unknown id, so the test goes on and reports that failure as well.
void setPlain(MorthwickProcessor& processor, const char* id, float plain)
{
    auto* p = processor.parameterState.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    p->setValueNotifyingHost(p->convertTo0to1(plain));
}

// A fresh, empty MIDI buffer for each call, since the processor neither takes nor produces MIDI.
void process(MorthwickProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

// Same as process, but through the host bypass path.
void processBypassed(MorthwickProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlockBypassed(buffer, midi);
}

// One input bus and one output bus, which is the shape isBusesLayoutSupported is asked about
// below.
juce::AudioProcessor::BusesLayout layout(const juce::AudioChannelSet& in,
                                         const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}

// Runs a whole signal through the processor block by block; returns the output channels.
std::vector<std::vector<float>> runSignal(MorthwickProcessor& processor,
                                          const std::vector<std::vector<float>>& input, int block,
                                          bool bypassed = false)
{
    // Every channel is taken to be as long as channel 0; the buffer is sized once for a full block
    // and shrunk for the last, shorter one.
    const int channels = int(input.size());
    const int length = int(input[0].size());
    std::vector<std::vector<float>> output(input.size(), std::vector<float>(size_t(length)));
    juce::AudioBuffer<float> buffer(channels, block);
    for (int start = 0; start < length; start += block)
    {
        // The last block holds the remainder. For example, length 8192 with block 480 gives 17
        // full blocks (8160 samples) and a final block of 32.
        const int n = std::min(block, length - start);
        // Arguments: keep no old content, clear no extra space, avoid reallocating. The stale
        // samples are overwritten by the copy that follows.
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, input[size_t(c)].data() + start, n);
        if (bypassed)
            processBypassed(processor, buffer);
        else
            process(processor, buffer);
        // Only the n samples of this block are copied back, at the same offset they came from.
        for (int c = 0; c < channels; ++c)
            std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + n,
                      output[size_t(c)].begin() + start);
    }
    return output;
}

// Sample i is amplitude * sin(2π f i / 48000). For example, 1000 Hz repeats every 48 samples.
std::vector<float> sine(double frequency, int length, float amplitude = 0.3f)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        x[size_t(i)] =
            amplitude *
            float(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    return x;
}

// Uniform values in [-amplitude, amplitude). The seed makes each call repeatable, so a failing
// test sees the same noise every run.
std::vector<float> noise(int length, float amplitude, int seed)
{
    juce::Random random(seed);
    std::vector<float> x(static_cast<size_t>(length));
    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

// Compares a[i] with b[i - shiftOfB], which lines up output with input delayed by the latency.
// With latency 2048, a[2048] is compared with b[0], so begin must be at least shiftOfB.
double maxDifference(const std::vector<float>& a, const std::vector<float>& b, int begin, int end,
                     int shiftOfB = 0)
{
    double worst = 0.0;
    for (int i = begin; i < end; ++i)
        worst = std::max(worst, std::abs(double(a[size_t(i)]) - double(b[size_t(i - shiftOfB)])));
    return worst;
}

// Hands back whatever info holds; an empty Optional stands for a host that reports no position.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

struct ProcessorTest : ::testing::Test
{
    // A unique_ptr so each test starts from a newly built processor with default parameters.
    std::unique_ptr<MorthwickProcessor> processor = std::make_unique<MorthwickProcessor>();
    juce::AudioBuffer<float> buffer{2, blockSize};

    // Block size stays 512 to match the fixture buffer; only the rate varies.
    void prepare(double sampleRate = rate) { processor->prepareToPlay(sampleRate, blockSize); }
    // The performance-effects snapshot the engine holds after the latest processed block.
    const morthwick::PerformanceEffects& performance() const
    {
        return processor->getEngine().performance;
    }
};
} // namespace

// Defaults a host sees before any prepare, plus the plugin entry point, which must build this
// processor type.
TEST_F(ProcessorTest, FreshProcessorBasics)
{
    EXPECT_EQ(processor->getName(), "Morthwick");
    EXPECT_EQ(processor->getLatencySamples(), 0);
    EXPECT_DOUBLE_EQ(processor->getTailLengthSeconds(), 15.0);
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->currentStutterStep.load(), -1);
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(processor->getMainBusNumOutputChannels(), 2);

    // createPluginFilter returns an owning raw pointer, wrapped here so the instance is freed.
    std::unique_ptr<juce::AudioProcessor> fromEntry(createPluginFilter());
    EXPECT_NE(dynamic_cast<MorthwickProcessor*>(fromEntry.get()), nullptr);
}

// Counts the performance parameters among all registered ones, then checks single ids.
TEST_F(ProcessorTest, PerformanceParametersAreToldApartById)
{
    int performanceCount = 0;
    for (auto* p : processor->getParameters())
        if (MorthwickProcessor::isPerformanceParameter(
                dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID()))
            ++performanceCount;
    EXPECT_EQ(performanceCount, 33);
    for (const char* id : {"stutterOn", "step15", "repeatDrop", "tapeTime", "freezeMix", "diveOn"})
        EXPECT_TRUE(MorthwickProcessor::isPerformanceParameter(id)) << id;
    // Shows the id check is exact: a different case, a prefix or an empty id is not a performance
    // parameter.
    for (const char* id : {"inputDb", "mix", "outputDb", "Stutter", "delayTime", "xstep", ""})
        EXPECT_FALSE(MorthwickProcessor::isPerformanceParameter(id)) << id;
}

// Latency is recomputed on every prepare, going down as well as up. 44100, 48000 and 60000 give
// 2048; 96000 and 192000 give 4096.
TEST_F(ProcessorTest, LatencyFollowsEveryPrepare)
{
    struct Case
    {
        double sampleRate;
        int latency;
    };
    for (const Case c : {Case{44100, 2048}, Case{96000, 4096}, Case{48000, 2048},
                         Case{192000, 4096}, Case{60000, 2048}})
    {
        prepare(c.sampleRate);
        EXPECT_EQ(processor->getLatencySamples(), c.latency) << c.sampleRate;
    }
}

// Rates of zero, negative, NaN or infinity are ignored: latency and engine rate stay at the 96 kHz
// values, and a silent block still comes out silent.
TEST_F(ProcessorTest, UnusableSampleRateKeepsThePreviousPreparation)
{
    prepare(96000.0);
    for (double bad : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
    {
        processor->prepareToPlay(bad, blockSize);
        EXPECT_EQ(processor->getLatencySamples(), 4096);
        EXPECT_DOUBLE_EQ(processor->getEngine().sampleRate, 96000.0);
    }
    buffer.clear();
    process(*processor, buffer);
    EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f);
}

// Only mono→mono, stereo→stereo and mono→stereo pass. Wider, disabled, discrete and stereo→mono
// layouts are refused.
TEST_F(ProcessorTest, AcceptsExactlyTheThreeLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::create5point1(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::discreteChannels(2), Set::discreteChannels(2), false},
        {Set::mono(), Set::disabled(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processor->isBusesLayoutSupported(layout(c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout with an output bus but no input bus at all.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add(Set::stereo());
    EXPECT_FALSE(processor->isBusesLayoutSupported(noInput));
}

// Which host tempo and position values the engine takes and which fall back to its own 120 bpm
// clock.
TEST_F(ProcessorTest, HostTempoAndPosition)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool hasPlayHead, hasPosition;
        juce::Optional<double> bpm, ppq;
        bool playing;
        double expectedBpm;
        bool expectedPlaying;
        double expectedPpq; // < -100 means: the engine's running position
    };
    // Sentinel below the -100 threshold: the expected block position is the engine's running
    // position read before the block.
    constexpr double running = -1000.0;
    // Tempos of 1.0 and 1000.5 fall back to 120 while 1.5 and 1000 are taken. A negative, infinite
    // or NaN position, or a stopped host, means not playing with the running position. With no
    // tempo, a valid position is still used.
    const Case cases[] = {
        {"no play head", false, false, {}, {}, false, 120.0, false, running},
        {"no position", true, false, {}, {}, false, 120.0, false, running},
        {"no tempo", true, true, {}, 2.0, true, 120.0, true, 2.0},
        {"tempo 1.0", true, true, 1.0, {}, false, 120.0, false, running},
        {"tempo 1.5", true, true, 1.5, {}, false, 1.5, false, running},
        {"tempo 90", true, true, 90.0, 8.0, true, 90.0, true, 8.0},
        {"tempo 1000", true, true, 1000.0, {}, false, 1000.0, false, running},
        {"tempo 1000.5", true, true, 1000.5, {}, false, 120.0, false, running},
        {"tempo +Inf", true, true, inf, {}, false, 120.0, false, running},
        {"tempo NaN", true, true, nan, {}, false, 120.0, false, running},
        {"pre-roll", true, true, 120.0, -0.5, true, 120.0, false, running},
        {"position +Inf", true, true, 120.0, inf, true, 120.0, false, running},
        {"position NaN", true, true, 120.0, nan, true, 120.0, false, running},
        {"stopped at 8", true, true, 120.0, 8.0, false, 120.0, false, running},
    };

    prepare();
    FakePlayHead head;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PositionInfo info;
        info.setBpm(c.bpm);
        info.setPpqPosition(c.ppq);
        info.setIsPlaying(c.playing);
        // An empty Optional stands for a play head that has no position.
        head.info = c.hasPosition ? juce::Optional<PositionInfo>(info) : juce::nullopt;
        processor->setPlayHead(c.hasPlayHead ? &head : nullptr);

        // Read before processing, since on fallback the block starts where the engine clock stood.
        const double runningBefore = performance().runningPpq;
        buffer.clear();
        process(*processor, buffer);
        EXPECT_DOUBLE_EQ(performance().bpm, c.expectedBpm);
        EXPECT_EQ(performance().hostPlaying, c.expectedPlaying);
        EXPECT_DOUBLE_EQ(performance().blockPpq,
                         c.expectedPpq < -100.0 ? runningBefore : c.expectedPpq);
        // The running clock must stay finite even after infinite or NaN host input.
        EXPECT_TRUE(std::isfinite(performance().runningPpq));
    }
    // Detached so the processor holds no pointer to the local head after the test.
    processor->setPlayHead(nullptr);
}

// With no play head the engine clock advances at 120 bpm: 512 * 2 / 48000 ≈ 0.02133 beats per
// block. The next block starts exactly there.
TEST_F(ProcessorTest, StoppedHostKeepsTheEngineClockRunning)
{
    prepare();
    buffer.clear();
    process(*processor, buffer);
    const double afterOne = performance().runningPpq;
    EXPECT_NEAR(afterOne, blockSize * 2.0 / rate, 1e-12); // 120 bpm = 2 beats per second
    process(*processor, buffer);
    EXPECT_DOUBLE_EQ(performance().blockPpq, afterOne);
}

// Each performance parameter's plain value must appear unchanged in the snapshot taken at the next
// block.
TEST_F(ProcessorTest, PerformanceSnapshotConversions)
{
    prepare();
    struct Case
    {
        const char* id;
        float plain;
        std::function<double(const morthwick::PerformanceEffects&)> field;
        double expected;
    };
    using P = morthwick::PerformanceEffects;
    const std::vector<Case> cases{
        {"stutterOn", 1, [](const P& p) { return p.stutterOn; }, 1},
        {"stutterTails", 1, [](const P& p) { return p.stutterTails; }, 1},
        {"stutterRate", 5, [](const P& p) { return p.stutterRate; }, 5},
        {"stutterSteps", 7, [](const P& p) { return p.stutterSteps; }, 7},
        {"stutterDepth", 0.25f, [](const P& p) { return p.stutterDepth; }, 0.25},
        {"stutterSmooth", 12.5f, [](const P& p) { return p.stutterSmooth; }, 12.5},
        {"repeatOn", 1, [](const P& p) { return p.repeatOn; }, 1},
        {"repeatLength", 4, [](const P& p) { return p.repeatLength; }, 4},
        {"repeatDrop", -3.5f, [](const P& p) { return p.repeatDrop; }, -3.5},
        {"tapeOn", 1, [](const P& p) { return p.tapeOn; }, 1},
        {"tapeTime", 2.5f, [](const P& p) { return p.tapeTime; }, 2.5},
        {"freezeOn", 1, [](const P& p) { return p.freezeOn; }, 1},
        {"freezeSize", 0.75f, [](const P& p) { return p.freezeSize; }, 0.75},
        {"freezeMix", 0.5f, [](const P& p) { return p.freezeMix; }, 0.5},
        {"diveOn", 1, [](const P& p) { return p.diveOn; }, 1},
        {"diveAmount", 7.5f, [](const P& p) { return p.diveAmount; }, 7.5},
        {"diveTime", 3.0f, [](const P& p) { return p.diveTime; }, 3.0},
    };
    // All values are set before one block runs, so a single snapshot is checked against all of
    // them.
    for (const auto& c : cases)
        setPlain(*processor, c.id, c.plain);
    buffer.clear();
    process(*processor, buffer);
    for (const auto& c : cases)
        EXPECT_NEAR(c.field(performance()), c.expected, 1e-5) << c.id;

    // Switches are on only strictly above one half; indices are truncated.
    *processor->parameterState.getRawParameterValue("stutterOn") = 0.5f;
    *processor->parameterState.getRawParameterValue("stutterRate") = 3.9f;
    // Values written raw skip the host notification and the step grid, so 0.5 and 3.9 reach the
    // engine as written. The switch reads off and the index reads 3.
    process(*processor, buffer);
    EXPECT_FALSE(performance().stutterOn);
    EXPECT_EQ(performance().stutterRate, 3);
}

// Each of the 31 voice-chain parameters must reach the engine's params at its plain value.
TEST_F(ProcessorTest, EveryVoiceChainParameterReachesTheEngine)
{
    using E = morthwick::EngineParams;
    struct Case
    {
        const char* id;
        float plain;
        std::function<double(const E&)> field;
    };
    const std::vector<Case> cases{
        {"inputDb", -6.5f, [](const E& e) { return e.inputDb; }},
        {"pitch", 7.0f, [](const E& e) { return e.pitch; }},
        {"formant", -3.0f, [](const E& e) { return e.formant; }},
        {"whisper", 0.4f, [](const E& e) { return e.whisper; }},
        {"layerPitch", 5.0f, [](const E& e) { return e.layerPitch; }},
        {"layerFormant", 2.0f, [](const E& e) { return e.layerFormant; }},
        {"layerLevel", 0.3f, [](const E& e) { return e.layerLevel; }},
        {"growl", 0.6f, [](const E& e) { return e.growl; }},
        {"rasp", 0.2f, [](const E& e) { return e.rasp; }},
        {"ringMix", 0.1f, [](const E& e) { return e.ringMix; }},
        {"ringFreq", 47.0f, [](const E& e) { return e.ringFreq; }},
        {"distType", 3.0f, [](const E& e) { return e.distType; }},
        {"distDrive", 0.45f, [](const E& e) { return e.distDrive; }},
        {"filterType", 2.0f, [](const E& e) { return e.filterType; }},
        {"cutoff", 4000.0f, [](const E& e) { return e.cutoff; }},
        {"resonance", 0.55f, [](const E& e) { return e.resonance; }},
        {"wobble", 0.35f, [](const E& e) { return e.wobble; }},
        {"legion", 0.9f, [](const E& e) { return e.legion; }},
        {"legionSpread", 0.7f, [](const E& e) { return e.legionSpread; }},
        {"reverseMix", 0.25f, [](const E& e) { return e.reverseMix; }},
        {"reverseLength", 0.8f, [](const E& e) { return e.reverseLength; }},
        {"delayMix", 0.2f, [](const E& e) { return e.delayMix; }},
        {"delayTime", 600.0f, [](const E& e) { return e.delayTime; }},
        {"delayFeedback", 0.45f, [](const E& e) { return e.delayFeedback; }},
        {"delayType", 3.0f, [](const E& e) { return e.delayType; }},
        {"reverbMix", 0.4f, [](const E& e) { return e.reverbMix; }},
        {"reverbSize", 0.85f, [](const E& e) { return e.reverbSize; }},
        {"lofi", 0.35f, [](const E& e) { return e.lofi; }},
        {"lofiNoise", 0.15f, [](const E& e) { return e.lofiNoise; }},
        {"mix", 0.25f, [](const E& e) { return e.mix; }},
        {"outputDb", -5.5f, [](const E& e) { return e.outputDb; }},
    };
    // Guards against the table losing an entry unnoticed.
    ASSERT_EQ(cases.size(), 31u);
    prepare();
    for (const auto& c : cases)
        setPlain(*processor, c.id, c.plain);
    buffer.clear();
    process(*processor, buffer);
    for (const auto& c : cases)
        EXPECT_NEAR(c.field(processor->getEngine().params), c.plain,
                    1e-5 * std::max(1.0f, std::abs(c.plain)))
            << c.id;
}

// Parameters set before prepare must already be in force at the first sample.
TEST_F(ProcessorTest, PrepareStartsAtThePushedValues)
{
    setPlain(*processor, "outputDb", -12.0f);
    setPlain(*processor, "mix", 0.0f);
    prepare();
    EXPECT_FLOAT_EQ(processor->getEngine().params.outputDb, -12.0f);
    // Smoothers were snapped: the dry path is at -12 dB from the first sample on.
    const int latency = processor->getLatencySamples();
    const auto input = sine(1000.0, latency + 2048, 0.5f);
    const auto out = runSignal(*processor, {input, input}, blockSize);
    double worst = 0.0;
    // From the latency on, the output must be the input delayed by the latency and scaled by
    // 10^(-12/20) ≈ 0.2512.
    for (int i = latency; i < latency + 2048; ++i)
        worst = std::max(worst, std::abs(out[0][size_t(i)] - input[size_t(i - latency)] *
                                                                 std::pow(10.0, -12.0 / 20.0)));
    EXPECT_LT(worst, 1e-4);
}

// The editor must be bound to this very processor.
TEST_F(ProcessorTest, CreatesAnEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(&editor->processor, processor.get());
}

// The default step pattern is read after one block. Step i maps to bit i, which is why steps 0 and
// 15 alone give 0x8001.
TEST_F(ProcessorTest, StepMaskFromTheSixteenSteps)
{
    prepare();
    buffer.clear();
    process(*processor, buffer);
    EXPECT_EQ(performance().stepMask, 0xCC88);

    for (int i = 0; i < 16; ++i)
        setPlain(*processor, ("step" + juce::String(i)).toRawUTF8(),
                 i == 0 || i == 15 ? 1.0f : 0.0f);
    *processor->parameterState.getRawParameterValue("step7") = 0.5f;
    process(*processor, buffer);
    EXPECT_EQ(performance().stepMask, 0x8001);
}

// The atomic currentStutterStep must equal the engine's current step after every block, stay
// within -1..15, and go back to -1 once stutter is off.
TEST_F(ProcessorTest, CurrentStutterStepMirrorsTheEngine)
{
    prepare();
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setIsPlaying(true);
    processor->setPlayHead(&head);
    setPlain(*processor, "stutterOn", 1.0f);
    for (int block = 0; block < 12; ++block)
    {
        // Keeps the host position in step with the samples processed: block 3 sits at 3 * 512 * 2
        // / 48000 = 0.064 beats.
        info.setPpqPosition(block * blockSize * 2.0 / rate);
        head.info = info;
        buffer.clear();
        process(*processor, buffer);
        EXPECT_EQ(processor->currentStutterStep.load(), performance().currentStep);
        EXPECT_GE(processor->currentStutterStep.load(), -1);
        EXPECT_LT(processor->currentStutterStep.load(), 16);
    }
    setPlain(*processor, "stutterOn", 0.0f);
    process(*processor, buffer);
    EXPECT_EQ(processor->currentStutterStep.load(), -1);
    processor->setPlayHead(nullptr);
}

// With mono input into stereo output, noise in the second channel stands for what the host left
// there and must not reach the output.
TEST_F(ProcessorTest, MonoInputFeedsBothOutputChannels)
{
    const int length = 8192;
    const auto left = sine(440.0, length);
    const auto junk = noise(length, 0.5f, 7);

    // Mono in, stereo out: the second buffer channel holds whatever the host left there.
    ASSERT_TRUE(processor->setBusesLayout(
        layout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_EQ(processor->getTotalNumInputChannels(), 1);
    prepare();
    setPlain(*processor, "mix", 0.0f);
    // Prepared again after setting mix to 0, so the dry-only setting holds from the first sample,
    // as PrepareStartsAtThePushedValues shows.
    processor->prepareToPlay(rate, blockSize);
    const auto out = runSignal(*processor, {left, junk}, blockSize);
    const int latency = processor->getLatencySamples();
    // After the latency both outputs match each other, and they match the left input delayed by
    // the latency.
    EXPECT_LT(maxDifference(out[0], out[1], latency, length), 1e-6);
    EXPECT_LT(maxDifference(out[1], left, latency, length, latency), 1e-4);

    // Stereo in keeps the channels apart.
    auto stereo = std::make_unique<MorthwickProcessor>();
    stereo->prepareToPlay(rate, blockSize);
    setPlain(*stereo, "mix", 0.0f);
    stereo->prepareToPlay(rate, blockSize);
    const auto outStereo = runSignal(*stereo, {left, junk}, blockSize);
    EXPECT_LT(maxDifference(outStereo[1], junk, latency, length, latency), 1e-4);
}

// Mono in and out with 480-sample blocks, which do not divide 8192. The dry output is the input
// delayed by the latency.
TEST_F(ProcessorTest, MonoInMonoOutRunsOneChannel)
{
    ASSERT_TRUE(processor->setBusesLayout(
        layout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    setPlain(*processor, "mix", 0.0f);
    prepare();
    const int length = 8192;
    const auto input = sine(300.0, length);
    const auto out = runSignal(*processor, {input}, 480);
    const int latency = processor->getLatencySamples();
    EXPECT_LT(maxDifference(out[0], input, latency, length, latency), 1e-4);
}

// In a four-channel buffer, channels 2 and 3 come back zeroed whatever they held.
TEST_F(ProcessorTest, ChannelsAboveTheSecondAreCleared)
{
    prepare();
    juce::AudioBuffer<float> wide(4, blockSize);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < blockSize; ++i)
            wide.setSample(c, i, 0.25f);
    process(*processor, wide);
    EXPECT_EQ(wide.getMagnitude(2, 0, blockSize), 0.0f);
    EXPECT_EQ(wide.getMagnitude(3, 0, blockSize), 0.0f);
}

// A buffer with no channels passes through both paths, and the input meter stays at zero.
TEST_F(ProcessorTest, BufferWithoutChannelsIsLeftAlone)
{
    prepare();
    juce::AudioBuffer<float> empty(0, blockSize);
    process(*processor, empty);
    processBypassed(*processor, empty);
    EXPECT_EQ(processor->inputPeak.load(), 0.0f);
}

// The input meter takes the absolute peak of channel 0 and decays by 0.8 per block. The results
// fit holding the larger of the two: 0.7, then 0.5 against 0.7 * 0.8 = 0.56, gives 0.56.
TEST_F(ProcessorTest, MeterRule)
{
    prepare();
    const auto blockWithPeak = [&](float peakValue)
    {
        buffer.clear();
        // Negative, so the meter has to take the absolute value.
        buffer.setSample(0, 100, -peakValue);
        buffer.setSample(1, 50, 0.95f); // the input meter looks at channel 0 only
        process(*processor, buffer);
    };
    blockWithPeak(0.7f);
    EXPECT_FLOAT_EQ(processor->inputPeak.load(), 0.7f);
    blockWithPeak(0.5f);
    EXPECT_FLOAT_EQ(processor->inputPeak.load(), 0.7f * 0.8f);

    float expected = processor->inputPeak.load();
    for (int k = 0; k < 5; ++k)
    {
        buffer.clear();
        process(*processor, buffer);
        expected *= 0.8f;
        EXPECT_FLOAT_EQ(processor->inputPeak.load(), expected);
    }

    // The editor takes the peak; the next block starts from nothing.
    processor->inputPeak.exchange(0.0f);
    blockWithPeak(0.3f);
    EXPECT_FLOAT_EQ(processor->inputPeak.load(), 0.3f);

    // A block of no samples still decays both meters.
    processor->outputPeak.store(0.5f);
    juce::AudioBuffer<float> none(2, 0);
    process(*processor, none);
    EXPECT_FLOAT_EQ(processor->inputPeak.load(), 0.3f * 0.8f);
    EXPECT_FLOAT_EQ(processor->outputPeak.load(), 0.5f * 0.8f);
}

// With mix at 0, a 0.5-amplitude sine must show as about 0.5 on the output meter. The signal runs
// past the latency so the delayed sine has reached the output.
TEST_F(ProcessorTest, OutputMeterFollowsTheOutput)
{
    setPlain(*processor, "mix", 0.0f);
    prepare();
    const int latency = processor->getLatencySamples();
    const auto input = sine(500.0, latency + 4 * blockSize, 0.5f);
    runSignal(*processor, {input, input}, blockSize);
    EXPECT_NEAR(processor->outputPeak.load(), 0.5f, 0.01f);
}

// In bypass, each impulse reappears unchanged exactly one latency later and is the largest sample.
// Total energy 1² + 0.5² = 1.25 shows nothing else leaks in.
TEST_F(ProcessorTest, BypassDelaysTheInputByTheLatency)
{
    for (double sampleRate : {44100.0, 96000.0})
    {
        auto bypassed = std::make_unique<MorthwickProcessor>();
        bypassed->prepareToPlay(sampleRate, blockSize);
        const int latency = bypassed->getLatencySamples();
        const int length = latency + 3000;
        std::vector<float> left(size_t(length), 0.0f), right(size_t(length), 0.0f);
        left[37] = 1.0f;
        right[1234] = -0.5f;
        // Odd block sizes cross the delay line's wrap at every possible phase.
        const auto out = runSignal(*bypassed, {left, right}, 333, true);
        EXPECT_EQ(out[0][size_t(37 + latency)], 1.0f) << sampleRate;
        EXPECT_EQ(out[1][size_t(1234 + latency)], -0.5f) << sampleRate;
        EXPECT_EQ(std::abs(out[0][size_t(37 + latency)]),
                  juce::FloatVectorOperations::findMaximum(out[0].data(), length))
            << sampleRate;
        float energy = 0.0f;
        for (int i = 0; i < length; ++i)
            energy += out[0][size_t(i)] * out[0][size_t(i)] + out[1][size_t(i)] * out[1][size_t(i)];
        EXPECT_FLOAT_EQ(energy, 1.25f) << sampleRate;
    }
}

// Bypass with mono input copies the delayed left channel to both outputs. The noise in the second
// buffer channel never appears, so the channels match over the whole signal.
TEST_F(ProcessorTest, BypassWithMonoInputFillsBothChannels)
{
    ASSERT_TRUE(processor->setBusesLayout(
        layout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    prepare();
    const int latency = processor->getLatencySamples();
    const int length = latency + 1024;
    std::vector<float> left(size_t(length), 0.0f);
    left[10] = 0.75f;
    const auto out = runSignal(*processor, {left, noise(length, 0.5f, 3)}, blockSize, true);
    EXPECT_EQ(out[0][size_t(10 + latency)], 0.75f);
    EXPECT_EQ(out[1][size_t(10 + latency)], 0.75f);
    EXPECT_LT(maxDifference(out[0], out[1], 0, length), 1e-9);
}

// The first part of the signal is processed dry-only and the rest bypassed on the same processor.
// The joined output must be the input delayed by the latency, with no gap or jump at the switch.
TEST_F(ProcessorTest, SwitchingToBypassContinuesTheDelayedDry)
{
    setPlain(*processor, "mix", 0.0f);
    prepare();
    const int latency = processor->getLatencySamples();
    const int length = 16 * blockSize + latency;
    const auto input = sine(220.0, length);

    // The switch falls on a block boundary 8 blocks past the latency, after the delayed dry signal
    // has fully arrived.
    const int switchAt = 8 * blockSize + latency;
    std::vector<std::vector<float>> first{{input.begin(), input.begin() + switchAt},
                                          {input.begin(), input.begin() + switchAt}};
    std::vector<std::vector<float>> second{{input.begin() + switchAt, input.end()},
                                           {input.begin() + switchAt, input.end()}};
    const auto processed = runSignal(*processor, first, blockSize);
    const auto bypassed = runSignal(*processor, second, blockSize, true);

    std::vector<float> joined = processed[0];
    joined.insert(joined.end(), bypassed[0].begin(), bypassed[0].end());
    EXPECT_LT(maxDifference(joined, input, latency, length, latency), 1e-4);
}
