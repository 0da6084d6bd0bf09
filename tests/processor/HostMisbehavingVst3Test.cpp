// A host that calls the VST3 interfaces as real hosts have been seen to: blocks longer than it
// announced, an announced block size of nothing, bus counts without their arrays, sample rates
// no audio device runs at, streams that read and write a few bytes at a time or fail part-way,
// values that are not numbers or lie outside 0..1, and a program sent among the block's
// parameter changes. None of it may crash, hang, touch memory outside the host's buffers or
// silently lose a state.

#include "Vst3TestHost.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;
using morthwick::test::Watchdog;

// Sample rate used to generate the input tone in process(). The phase step always uses this
// constant, even when setup() announces a different rate to the plug-in.
constexpr double rate = 44100.0;
// Program index used by the program tests. It becomes a normalized value by dividing by
// programSteps: 6 / 16 = 0.375.
constexpr int hellhound = 6;
constexpr int programSteps = 16;
// Sentinel value that every channel is filled with before process(). Any sample past the block
// length that no longer equals it exactly shows a write outside the host's buffer.
constexpr float guardValue = 12345.0f;
// Number of guard samples after each channel's usable part. Only writes that land within these
// samples are detected by guardUntouched.
constexpr size_t guardLength = 64;

// One channel of the host's: the samples the plug-in may use, then a guard it must not touch.
struct HostChannel
{
    std::vector<float> samples;

    // A negative length counts as 0, so a block of -1 gets a buffer holding only the guard. A
    // length of 512 gives 512 + 64 = 576 floats, all set to guardValue.
    explicit HostChannel(int length)
        : samples(size_t(std::max(length, 0)) + guardLength, guardValue)
    {
    }

    // Pointer handed to the plug-in as a channel buffer. The vector is never resized after
    // construction, so the pointer stays valid through process().
    float* data() { return samples.data(); }

    bool guardUntouched(int length) const
    {
        // Checks every sample from index max(length, 0) to the end. length must be the value the
        // channel was built with; otherwise part of the usable samples would be checked as guard.
        return std::all_of(samples.begin() + long(std::max(length, 0)), samples.end(),
                           [](float x) { return x == guardValue; });
    }
};

// Drives one plug-in instance through the VST3 interfaces. load() creates it from the bundle's
// factory, setup() fixes the buses and announces block size and rate, start() activates it, and
// process() then runs guarded blocks. The remaining helpers read values and state back through the
// controller and component.
struct MisbehavingHost
{
    // The factory is null when the bundle's library did not load; load() reports that case.
    PluginModule module;
    HostApplication hostApplication;
    // Created by load(). Every other member dereferences it, so load() must have succeeded first.
    std::unique_ptr<Instance> plugin;
    // Reused for every block. process() clears both lists before filling inputChanges, so no
    // change carries from one block into the next.
    ParameterChangeList inputChanges, outputChanges;
    // Phase of the 440 Hz tone in radians. It is carried across blocks, so consecutive blocks form
    // one continuous sine.
    double phase = 0.0;

    bool load()
    {
        // Returns false without creating an instance, so callers can ASSERT before touching
        // plugin.
        if (module.factory == nullptr)
            return false;
        plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
        return plugin->isValid();
    }

    // Returns the plug-in's answer to setupProcessing, so tests can see a refused block size or
    // rate. The results of the bus arrangement and bus activation calls are not checked.
    tresult setup(int32 announcedBlock, double sampleRate)
    {
        // One stereo input bus and one stereo output bus, matching the two-channel buffers that
        // process() hands over.
        vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
        plugin->processor->setBusArrangements(&stereo, 1, &stereo, 1);
        plugin->component->activateBus(vst::kAudio, vst::kInput, 0, true);
        plugin->component->activateBus(vst::kAudio, vst::kOutput, 0, true);
        // The block size and rate are passed on as given, so 0, negative, NaN or infinite values
        // reach the plug-in.
        vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, announcedBlock, sampleRate};
        return plugin->processor->setupProcessing(setup);
    }

    void start()
    {
        // Activation comes before setProcessing(true). The flag on Instance records that
        // processing was started.
        plugin->component->setActive(true);
        plugin->processor->setProcessing(true);
        plugin->processing = true;
    }

    // Outcome of one process() call: the plug-in's result, whether every output sample was finite,
    // whether all four guards survived, and the RMS over both output channels.
    struct Block
    {
        // Starts as kResultFalse, so a Block that never went through process() reads as a failure.
        tresult result = kResultFalse;
        bool finite = true;
        bool guardsUntouched = true;
        double outputRms = 0.0;
    };

    // One stereo block of a 440 Hz tone at -12 dBFS, input and output in buffers of their own.
    Block process(int32 length, const Values& changes = {})
    {
        // Fresh guarded buffers are made for each block, sized from this block's own length. A
        // block longer than any announced size still has room, and a negative one gets none.
        HostChannel inLeft(length), inRight(length), outLeft(length), outRight(length);
        for (int i = 0; i < length; ++i)
        {
            // An amplitude of 0.25 is -12 dBFS. Its RMS is 0.25 / sqrt(2) ≈ 0.177, the level the
            // tests compare the output against.
            const auto x = float(0.25 * std::sin(phase));
            // Each sample advances the phase by 2π·440/44100 ≈ 0.0627 rad. For a length of 0 or
            // less the loop does not run and the phase stays where it was.
            phase += 2.0 * 3.141592653589793 * 440.0 / rate;
            // Both inputs carry the same tone. The outputs stay at guardValue, so any output
            // sample the plug-in leaves unwritten pushes the RMS far above 1.
            inLeft.samples[size_t(i)] = inRight.samples[size_t(i)] = x;
        }
        // Both lists are emptied first, so only this block's changes reach the plug-in and
        // outputChanges holds only what this block reported.
        inputChanges.clear();
        outputChanges.clear();
        for (const auto& [id, value] : changes)
        {
            int32 index = 0, point = 0;
            // Each value becomes its own queue with a single point at sample offset 0. index and
            // point receive the positions the list assigns and are not used afterwards.
            inputChanges.addParameterData(id, index)->addPoint(0, value, point);
        }
        float* inputChannels[] = {inLeft.data(), inRight.data()};
        float* outputChannels[] = {outLeft.data(), outRight.data()};
        // Value-initialized, so fields not set below start at zero.
        vst::AudioBusBuffers inputs{}, outputs{};
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = inputChannels;
        outputs.channelBuffers32 = outputChannels;
        // Fields not assigned below keep the values ProcessData's constructor gives them. No
        // process context and no event lists are supplied.
        vst::ProcessData data;
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        // The length is passed as given, even when it is 0, negative or far above the announced
        // block size.
        data.numSamples = length;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;

        Block block;
        block.result = plugin->processor->process(data);
        double sum = 0.0;
        // The input guards are rechecked once for each output channel. The plug-in receives the
        // input pointers too, so a write through them would also show up.
        for (auto* channel : {&outLeft, &outRight})
        {
            block.guardsUntouched = block.guardsUntouched && channel->guardUntouched(length) &&
                                    inLeft.guardUntouched(length) && inRight.guardUntouched(length);
            for (int i = 0; i < length; ++i)
            {
                const float y = channel->samples[size_t(i)];
                block.finite = block.finite && std::isfinite(y);
                // Squares are summed in double across both channels, which is why the mean below
                // divides by 2·length.
                sum += double(y) * double(y);
            }
        }
        // For a length of 0 or less nothing was summed, and 0 is returned instead of dividing by
        // zero or by a negative count. A tone passed through unchanged gives about 0.177.
        block.outputRms = length > 0 ? std::sqrt(sum / (2.0 * length)) : 0.0;
        return block;
    }

    // The level after the tone has gone through for a while, in blocks the host announced.
    double settledRms(int32 blockLength)
    {
        Block last;
        // Twelve blocks let the output settle after whatever ran before. Only the last block's
        // level is returned.
        for (int i = 0; i < 12; ++i)
            last = process(blockLength);
        return last.outputRms;
    }

    // Returns the first parameter, in the controller's index order, whose info carries the flag.
    // Parameters whose info cannot be read are skipped, and kNoParamId is returned when none
    // match.
    vst::ParamID idWithFlag(int32 flag) const
    {
        vst::ParameterInfo info{};
        for (int32 i = 0; i < plugin->controller->getParameterCount(); ++i)
            if (plugin->controller->getParameterInfo(i, info) == kResultOk &&
                (info.flags & flag) != 0)
                return info.id;
        return vst::kNoParamId;
    }

    // Every parameter the host can set but the program: the effect's own and the bypass.
    std::vector<vst::ParamID> settableIDs() const
    {
        auto ids = plugin->ownParameterIDs();
        // The bypass is added only when it exists and is not already among the plug-in's own IDs,
        // so it appears exactly once.
        if (const auto bypass = idWithFlag(vst::ParameterInfo::kIsBypass);
            bypass != vst::kNoParamId && std::find(ids.begin(), ids.end(), bypass) == ids.end())
            ids.push_back(bypass);
        return ids;
    }

    // Values come from the controller, that is, what a host would show. ownValuesOf is used where
    // the plug-in's own state matters.
    Values hostValues(const std::vector<vst::ParamID>& ids) const
    {
        Values values;
        for (auto id : ids)
            values[id] = plugin->controller->getParamNormalized(id);
        return values;
    }

    std::string stateText()
    {
        auto stream = owned(new MemoryStream());
        // An empty string means getState failed.
        if (plugin->component->getState(stream) != kResultOk)
            return {};
        int64 size = 0;
        // Seeking to the end yields the stream's size. The stream is then rewound and read in one
        // call whose count is not checked.
        stream->seek(0, IBStream::kIBSeekEnd, &size);
        std::string bytes(size_t(size), '\0');
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        int32 read = 0;
        stream->read(bytes.data(), int32(bytes.size()), &read);
        return bytes;
    }
};

// -- blocks against announced sizes ------------------------------------------------------------

class MisbehavingHostBlocks : public ::testing::TestWithParam<int32>
{
};

// For each announced size, blocks the plug-in was not told about must return kResultOk, stay
// finite, keep every guard intact and stay below an RMS of 1.0.
TEST_P(MisbehavingHostBlocks, AnyBlockLengthAfterAnyAnnouncedSizeStaysInItsBuffers)
{
    const int32 announced = GetParam();
    MisbehavingHost host;
    ASSERT_TRUE(host.load());
    ASSERT_EQ(host.setup(announced, rate), kResultOk);
    host.start();

    // The 65,536-sample block comes first, while the input is a steady tone from the start.
    for (const int32 length : {65536, 0, -1, 1, 511, 512, 513})
    {
        const auto block = host.process(length);
        const auto what = "a block of " + std::to_string(length) + " after " +
                          std::to_string(announced) + " announced";
        EXPECT_EQ(block.result, kResultOk) << what;
        EXPECT_TRUE(block.finite) << what;
        EXPECT_TRUE(block.guardsUntouched) << what << ": written outside the host's buffers";
        // The tone alone has an RMS of about 0.177, while an output left at the guard value would
        // read 12345. An RMS of 1.0 or more therefore means unwritten or runaway output.
        EXPECT_LT(block.outputRms, 1.0) << what;
        // Only the first block, of 65,536 samples, must carry the tone above an RMS of 0.05. The
        // shorter blocks are held only to the checks above.
        if (length == 65536)
            EXPECT_GT(block.outputRms, 0.05) << what << ": the tone did not come through";
    }
    // The clean program passes the -12 dBFS tone (rms 0.177) at its level.
    const auto settled = host.settledRms(512);
    // The settled level is compared in dB with the input's 0.25/sqrt(2). A window of ±3 dB allows
    // an output RMS of roughly 0.125 to 0.250.
    EXPECT_NEAR(20.0 * std::log10(settled / (0.25 / std::sqrt(2.0))), 0.0, 3.0)
        << "after " << announced << " announced";
}

// The announced sizes include 0 and -1, yet the test asserts kResultOk from setup for every one of
// them.
INSTANTIATE_TEST_SUITE_P(Announced, MisbehavingHostBlocks,
                         ::testing::Values(0, -1, 1, 511, 512, 513, 65536));

// -- bus arrays ----------------------------------------------------------------------------------

TEST(MisbehavingHostBuses, CountsWithoutArraysAreNoBuses)
{
    MisbehavingHost host;
    ASSERT_TRUE(host.load());
    ASSERT_EQ(host.setup(512, rate), kResultOk);
    host.start();

    struct Case
    {
        int32 inputs, outputs, samples;
    };
    // Every case gives bus counts with null bus arrays. Counts of 7 or -1 name buses that do not
    // exist, and a case with 0 samples is a flush. Each call must still return kResultOk.
    for (const Case c : {Case{1, 1, 0}, Case{1, 1, 512}, Case{1, 0, 512}, Case{0, 1, 512},
                         Case{-1, -1, 512}, Case{7, 7, 64}})
    {
        vst::ProcessData data;
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = c.samples;
        data.numInputs = c.inputs;
        data.numOutputs = c.outputs;
        data.inputs = data.outputs = nullptr;
        EXPECT_EQ(host.plugin->processor->process(data), kResultOk)
            << c.inputs << " inputs, " << c.outputs << " outputs, " << c.samples << " samples";
    }
    // Processing goes on as before.
    EXPECT_NEAR(20.0 * std::log10(host.settledRms(512) / (0.25 / std::sqrt(2.0))), 0.0, 3.0);
}

// -- sample rates --------------------------------------------------------------------------------

TEST(MisbehavingHostRates, RatesOutsideTheEngineAreRefusedAndNeverHang)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double sampleRate;
        bool accepted;
    };
    // Of these rates, exactly 8000 and 768000 must be accepted. Their neighbours 7999 and 768001
    // must be refused, along with 0, 1, very large values, NaN and both infinities.
    for (const Case c :
         {Case{1.0, false}, Case{8000.0, true}, Case{768000.0, true}, Case{1.0e8, false},
          Case{3.1e8, false}, Case{nan, false}, Case{inf, false}, Case{-inf, false},
          Case{0.0, false}, Case{7999.0, false}, Case{768001.0, false}})
    {
        const auto what = "a sample rate of " + std::to_string(c.sampleRate);
        // Scoped to one iteration, so each rate gets a watchdog of its own named after the case.
        const Watchdog watchdog(what);
        // A fresh instance per case, so nothing left over from the previous rate affects the next
        // one.
        MisbehavingHost host;
        ASSERT_TRUE(host.load());
        EXPECT_EQ(host.setup(512, c.sampleRate), c.accepted ? kResultOk : kResultFalse) << what;
        // Started even when setup was refused; the blocks below must still run, stay finite and
        // keep the guards.
        host.start();
        for (int i = 0; i < 4; ++i)
        {
            const auto block = host.process(512);
            EXPECT_TRUE(block.finite) << what;
            EXPECT_TRUE(block.guardsUntouched) << what;
        }
        // Refused or not, the plug-in runs at a rate it supports and passes the tone.
        EXPECT_GT(host.settledRms(512), 0.05) << what;
    }
}

// -- state streams -------------------------------------------------------------------------------

// A host's stream over bytes of its own: reads and writes a few bytes at a time when told, fails
// after a number of bytes, or tells its size.
class HostStream final : public IBStream, public ISizeableStream
{
public:
    std::string bytes;
    // Position for reads and seeks. write() always appends at the end of bytes, whatever position
    // says, and then advances position.
    int64 position = 0;
    // Caps the bytes moved in one read or write call; the default leaves calls uncapped.
    int32 mostPerCall = std::numeric_limits<int32>::max();
    // Offset from which reads and writes fail. A read that would cross it copies only the bytes
    // before it. The default means the stream never fails.
    int64 failAfter = std::numeric_limits<int64>::max();
    // When false, queryInterface refuses ISizeableStream, so the plug-in has to read without
    // knowing the size.
    bool sizeable = true;
    // When set, a read that copied any bytes reports twice the number asked for.
    bool reportsMoreThanAsked = false;
    // When set, writes take no bytes but still return kResultOk.
    bool takesNothing = false;
    // When set, writes leave the caller's count as the caller set it.
    bool leavesCountAlone = false;

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (position >= failAfter)
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;
            return kResultFalse;
        }
        const auto left = int64(bytes.size()) - position;
        // Copies the least of the request, the per-call cap, the bytes left and the bytes before
        // failAfter, floored at 0. For example, 5000 bytes asked with a cap of 7 and 3 bytes left
        // copies 3.
        const auto count = int32(std::max<int64>(
            0, std::min({int64(numBytes), int64(mostPerCall), left, failAfter - position})));
        std::memcpy(buffer, bytes.data() + position, size_t(count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = reportsMoreThanAsked && count > 0 ? numBytes * 2 : count;
        return kResultOk;
    }

    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // A failing write returns before touching the caller's count.
        if (position >= failAfter)
            return kResultFalse;
        const auto count = takesNothing ? 0 : std::min(numBytes, mostPerCall);
        bytes.append(static_cast<const char*>(buffer), size_t(count));
        position += count;
        if (numBytesWritten != nullptr && !leavesCountAlone)
            *numBytesWritten = count;
        return kResultOk;
    }

    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        // Every mode other than set or current counts from the end.
        const auto base = mode == kIBSeekSet   ? 0
                          : mode == kIBSeekCur ? position
                                               : int64(bytes.size());
        // The target is clamped to 0..size, so a seek past either end lands on that end.
        position = std::clamp<int64>(base + pos, 0, int64(bytes.size()));
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize(int64& size) override
    {
        size = int64(bytes.size());
        return kResultTrue;
    }
    // Returns kNotImplemented, so the plug-in cannot resize the host's bytes through this stream.
    tresult PLUGIN_API setStreamSize(int64) override { return kNotImplemented; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IBStream::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<IBStream*>(this);
            return kResultOk;
        }
        // Offered only while sizeable is set.
        if (sizeable && FUnknownPrivate::iidEqual(iid, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counting does nothing: every stream lives on the test's stack and outlives the
    // calls made with it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Each test starts from an instance whose controller shows the first program, with the Hellhound
// state bytes and the values at both programs kept for comparison.
struct MisbehavingHostStreams : ::testing::Test
{
    MisbehavingHost host;
    vst::ParamID programID = vst::kNoParamId;
    std::vector<vst::ParamID> ids;
    std::string hellhoundState;
    Values atHellhound, atInit;

    void SetUp() override
    {
        ASSERT_TRUE(host.load());
        ids = host.plugin->ownParameterIDs();
        programID = host.plugin->programParameterID();
        ASSERT_NE(programID, vst::kNoParamId);
        // Program 6 of 16, that is 0.375, is chosen through the controller. The state saved right
        // after it is the one the streams replay.
        host.plugin->controller->setParamNormalized(programID, double(hellhound) / programSteps);
        atHellhound = host.hostValues(ids);
        hellhoundState = host.stateText();
        ASSERT_FALSE(hellhoundState.empty());
        // Back to the first program, so a load that did nothing leaves atInit and a load that
        // worked shows atHellhound.
        host.plugin->controller->setParamNormalized(programID, 0.0);
        atInit = host.hostValues(ids);
        // The two programs must differ in at least one value; otherwise no test here could tell a
        // load from none.
        ASSERT_NE(atHellhound, atInit);
    }
};

TEST_F(MisbehavingHostStreams, ShortReadsLoadTheWholeState)
{
    for (const bool sizeable : {true, false})
        for (const int32 mostPerCall : {1, 7, 4096, 5000})
        {
            // Reset before every case, so each case has to prove a load of its own.
            host.plugin->controller->setParamNormalized(programID, 0.0);
            HostStream stream;
            stream.bytes = hellhoundState;
            stream.sizeable = sizeable;
            // Caps of 1 and 7 bytes split the state across many reads at odd points.
            stream.mostPerCall = mostPerCall;
            const auto what = std::string(sizeable ? "a sizeable" : "a plain") + " stream of " +
                              std::to_string(mostPerCall) + " bytes a read";
            EXPECT_EQ(host.plugin->component->setState(&stream), kResultOk) << what;
            EXPECT_EQ(host.hostValues(ids), atHellhound) << what << ": the state did not load";
        }
}

TEST_F(MisbehavingHostStreams, AStreamThatFailsOrLiesLoadsNothingAndSaysSo)
{
    struct Case
    {
        const char* what;
        bool sizeable;
        int64 failAfter;
        bool reportsMoreThanAsked;
        int32 mostPerCall;
    };
    // Half the state's bytes, so the failing cases break off in the middle of the state.
    const auto half = int64(hellhoundState.size() / 2);
    for (const Case c : {Case{"a sizeable stream failing half way", true, half, false, 1000},
                         Case{"a plain stream failing half way", false, half, false, 1000},
                         Case{"a sizeable stream failing at once", true, 0, false, 1000},
                         Case{"a plain stream failing at once", false, 0, false, 1000},
                         Case{"a plain stream reporting more than it was asked", false,
                              std::numeric_limits<int64>::max(), true, 1000},
                         Case{"a sizeable stream reporting more than it was asked", true,
                              std::numeric_limits<int64>::max(), true, 1000}})
    {
        HostStream stream;
        stream.bytes = hellhoundState;
        stream.sizeable = c.sizeable;
        stream.failAfter = c.failAfter;
        stream.reportsMoreThanAsked = c.reportsMoreThanAsked;
        stream.mostPerCall = c.mostPerCall;
        // Any result other than kResultOk counts as the plug-in reporting the failure.
        EXPECT_NE(host.plugin->component->setState(&stream), kResultOk) << c.what;
        EXPECT_EQ(host.hostValues(ids), atInit) << c.what << ": the plug-in did not stay as it was";
    }

    HostStream empty;
    // A stream with no bytes at all must be refused as well.
    EXPECT_NE(host.plugin->component->setState(&empty), kResultOk) << "an empty stream";
}

TEST_F(MisbehavingHostStreams, AWhollyReadStateThePlugInCannotTakeSaysSoAndKeepsWhatItHad)
{
    std::string otherRoot = hellhoundState;
    const auto root = otherRoot.find("MORTHWICK");
    ASSERT_NE(root, std::string::npos);
    // Alters one character of the first occurrence of the name and leaves the length and all other
    // bytes as saved.
    otherRoot[root] = 'N';
    // Only the first half: the stream reads to its end without error, but the state stops
    // part-way.
    std::string cut = hellhoundState.substr(0, hellhoundState.size() / 2);
    for (const auto& [what, bytes] :
         {std::pair<const char*, std::string>{"bytes of no state", std::string(300, 'x')},
          {"a state cut in half", cut},
          {"a state of another root", otherRoot}})
        for (const bool sizeable : {true, false})
        {
            HostStream stream;
            stream.bytes = bytes;
            stream.sizeable = sizeable;
            EXPECT_NE(host.plugin->component->setState(&stream), kResultOk) << what;
            EXPECT_EQ(host.hostValues(ids), atInit)
                << what << ": the plug-in did not stay as it was";
        }
}

TEST_F(MisbehavingHostStreams, ShortWritesSaveTheWholeStateAndWritesTakingNothingFail)
{
    // Back to Hellhound, so every save must reproduce hellhoundState byte for byte.
    host.plugin->controller->setParamNormalized(programID, double(hellhound) / programSteps);
    // With writes capped at 1, 100 and 4096 bytes, the plug-in must keep writing until the stream
    // has taken every byte.
    for (const int32 mostPerCall : {1, 100, 4096})
    {
        HostStream stream;
        stream.mostPerCall = mostPerCall;
        EXPECT_EQ(host.plugin->component->getState(&stream), kResultOk) << mostPerCall;
        EXPECT_EQ(stream.bytes, hellhoundState)
            << "a stream taking " << mostPerCall << " bytes a write";
    }

    HostStream takesNothing;
    // Each write reports success with a count of 0; the save must still end with a failure.
    takesNothing.takesNothing = true;
    EXPECT_NE(host.plugin->component->getState(&takesNothing), kResultOk)
        << "a stream that took nothing";

    HostStream failing;
    // Every write fails from the first byte.
    failing.failAfter = 0;
    EXPECT_NE(host.plugin->component->getState(&failing), kResultOk) << "a failing stream";

    // A stream that never says how much it took is taken to have taken it all, as before.
    HostStream silent;
    // The stream appends each write whole but never sets the count, so the plug-in has to proceed
    // on the count as it left it.
    silent.leavesCountAlone = true;
    EXPECT_EQ(host.plugin->component->getState(&silent), kResultOk);
    EXPECT_EQ(silent.bytes, hellhoundState);
}

// -- values --------------------------------------------------------------------------------------

enum class Route
{
    // The two ways the values reach the plug-in: the controller's setParamNormalized, or parameter
    // changes inside a process() block.
    setParamNormalized,
    process
};

class MisbehavingHostValues : public ::testing::TestWithParam<Route>
{
};

TEST_P(MisbehavingHostValues, NonFiniteValuesAreIgnoredAndOthersClamped)
{
    MisbehavingHost host;
    ASSERT_TRUE(host.load());
    ASSERT_EQ(host.setup(512, rate), kResultOk);
    host.start();
    const auto ids = host.settableIDs();
    // Expects ownParameterCount own IDs plus the bypass, which settableIDs appends once.
    ASSERT_EQ(ids.size(), size_t(ownParameterCount + 1)) << "the 64 parameters and the bypass";
    const auto bypass = host.idWithFlag(vst::ParameterInfo::kIsBypass);

    // Sends one value to every settable parameter. Through the process route it arrives as one
    // block's changes, and that block's output must stay finite.
    const auto send = [&](double value)
    {
        Values changes;
        for (auto id : ids)
            changes[id] = value;
        if (GetParam() == Route::process)
            EXPECT_TRUE(host.process(512, changes).finite);
        else
            for (auto id : ids)
                host.plugin->controller->setParamNormalized(id, value);
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values before any bad input. NaN and both infinities must leave every one of them unchanged.
    const auto before = host.hostValues(ids);
    for (const double value : {nan, inf, -inf})
    {
        send(value);
        EXPECT_EQ(host.hostValues(ids), before) << value << ": a parameter took it";
    }
    const auto state = host.stateText();
    // The saved state must not hold any of the three spellings as a quoted value.
    for (const char* text : {"=\"nan\"", "=\"inf\"", "=\"-inf\""})
        EXPECT_EQ(state.find(text), std::string::npos) << "the state saved " << text;

    struct Case
    {
        double sent, held;
    };
    // Out-of-range values clamp to the nearer end: -1 and -1e30 become 0, while 2 and 1e30 become
    // 1, for every settable parameter including the bypass.
    for (const Case c : {Case{-1.0, 0.0}, Case{2.0, 1.0}, Case{-1.0e30, 0.0}, Case{1.0e30, 1.0}})
    {
        send(c.sent);
        for (const auto& [id, value] : host.hostValues(ids))
            EXPECT_NEAR(value, c.held, 1.0e-6) << "parameter " << id << " given " << c.sent;
    }
    // The bypass is a switch: between the ends it is off or on.
    for (const Case c : {Case{0.3, 0.0}, Case{0.7, 1.0}, Case{0.2, 0.0}})
    {
        // 0.3 and 0.2 read back as 0 and 0.7 as 1. After the 1e30 case the bypass is on, so the
        // sequence off, on, off moves it each time.
        if (GetParam() == Route::process)
            host.process(512, {{bypass, c.sent}});
        else
            host.plugin->controller->setParamNormalized(bypass, c.sent);
        // Read right after the call or block with no wait, so the controller must already hold the
        // snapped value.
        EXPECT_EQ(host.plugin->controller->getParamNormalized(bypass), c.held) << c.sent;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, MisbehavingHostValues,
                         ::testing::Values(Route::setParamNormalized, Route::process),
                         [](const auto& info) {
                             // Suffix for the test names, chosen per route.
                             return info.param == Route::process ? std::string("process")
                                                                 : std::string("setParam");
                         });

// -- a program through process() -----------------------------------------------------------------

TEST(MisbehavingHostProgram, AProgramSentThroughProcessIsChosenAndReadBack)
{
    // A second instance that is never set up or started. It only supplies, through its controller,
    // the values the program should give.
    MisbehavingHost reference;
    ASSERT_TRUE(reference.load());
    const auto ids = reference.plugin->ownParameterIDs();
    const auto programID = reference.plugin->programParameterID();
    ASSERT_NE(programID, vst::kNoParamId);
    // 0.375. It is compared with == below, so the controller must report exactly the value sent.
    const double chosen = double(hellhound) / programSteps;
    reference.plugin->controller->setParamNormalized(programID, chosen);
    const auto atHellhound = reference.hostValues(ids);

    MisbehavingHost host;
    ASSERT_TRUE(host.load());
    ASSERT_EQ(host.setup(512, rate), kResultOk);
    host.start();
    // The processing instance must not already show these values; otherwise the later checks could
    // pass without the program having been applied.
    ASSERT_NE(host.hostValues(ids), atHellhound);
    // The program travels as a parameter change at offset 0 of one block, not through the
    // controller.
    EXPECT_TRUE(host.process(512, {{programID, chosen}}).finite);

    // Chosen on the plug-in's message thread, some time after the block.
    std::atomic<bool> givenUp{false};
    {
        // The callback sets givenUp, which ends the poll below so the checks after it report
        // instead of waiting on.
        const Watchdog watchdog("waiting for the program sent through process()",
                                [&] { givenUp = true; });
        // Polls every 2 ms until the controller reports the program or the watchdog's callback has
        // run.
        while (!givenUp && host.plugin->controller->getParamNormalized(programID) != chosen)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(host.plugin->controller->getParamNormalized(programID), chosen)
        << "the host read another program back";
    // What the controller shows and what ownValuesOf reads from the plug-in must both match the
    // reference instance.
    EXPECT_EQ(host.hostValues(ids), atHellhound)
        << "the host reads other values than the program's";
    EXPECT_EQ(ownValuesOf(*host.module.factory, *host.plugin, ids), atHellhound)
        << "the plug-in holds other values than the program's";
    // One more block after the program change must still produce finite output.
    EXPECT_TRUE(host.process(512).finite);
}
} // namespace
