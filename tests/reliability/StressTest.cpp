// A long, seeded, host-like run: random automation of all parameters every block, block sizes
// from 1 to 8192, every sample rate from 8 to 192 kHz, the three layouts, program changes and
// state restores between blocks, and bursts of NaN, infinities, huge and denormal input.
// Every block must stay finite, inside the clipper's bound and free of heap allocation; after
// a burst, ordinary input must give ordinary output again within a second.

#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

using namespace morthwick::test;

namespace
{
constexpr int largestBlock = 8192;
constexpr float clipperBound = 1.2f;
constexpr std::array<double, 7> sampleRates{8000.0,  22050.0, 44100.0, 48000.0,
                                            88200.0, 96000.0, 192000.0};

enum class Burst
{
    none,
    nan,
    positiveInfinity,
    negativeInfinity,
    huge,
    denormal,
    sprinkled
};
constexpr std::array<Burst, 6> burstKinds{
    Burst::nan,  Burst::positiveInfinity, Burst::negativeInfinity,
    Burst::huge, Burst::denormal,         Burst::sprinkled};

const char* burstName(Burst burst)
{
    switch (burst)
    {
    case Burst::none:
        return "none";
    case Burst::nan:
        return "NaN";
    case Burst::positiveInfinity:
        return "+Inf";
    case Burst::negativeInfinity:
        return "-Inf";
    case Burst::huge:
        return "+-1e30";
    case Burst::denormal:
        return "denormal";
    case Burst::sprinkled:
        return "sprinkled NaN/Inf/1e30";
    }
    return "?";
}

// Drives one processor block by block with the speech phrase (looped; the right channel a
// little later and quieter) and keeps the first fault it sees.
class HostDriver
{
public:
    HostDriver(MorthwickProcessor& p, Layout l, const std::vector<float>& s)
        : processor(p), layout(l), speech(s), storage(2, std::vector<float>(largestBlock))
    {
    }

    // Runs one block of n samples and checks it; returns the block's output (first channel
    // and, when there is one, the second) through the storage.
    void runBlock(int n, Burst burst, std::mt19937& random)
    {
        fillInput(n, burst, random);

        const int channels = std::max(inputChannels(layout), outputChannels(layout));
        float* pointers[2] = {storage[0].data(), storage[1].data()};
        juce::AudioBuffer<float> buffer(pointers, channels, n);
        juce::MidiBuffer midi;

        int allocations = 0;
        {
            AllocationScope scope;
            processor.processBlock(buffer, midi);
            allocations = scope.count();
        }

        ++blocks;
        if (allocations != 0)
            noteFault("processBlock allocated " + std::to_string(allocations) + " times", n, burst);
        const float peak = peakOrInfinity(buffer, outputChannels(layout), n);
        if (!(peak <= clipperBound))
            noteFault("output peak " + std::to_string(peak), n, burst);
    }

    const float* output(int channel) const { return storage[size_t(channel)].data(); }

    // Starts the phrase from its beginning, so two drivers can be fed the same input.
    void restartSignal() { position = 0; }

    std::string context;
    std::string firstFault;
    int faults = 0;
    long blocks = 0;

private:
    void fillInput(int n, Burst burst, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < n; ++i)
        {
            const size_t at = position++ % speech.size();
            float left = speech[at];
            float right = 0.8f * speech[(at + speech.size() - 37) % speech.size()];
            switch (burst)
            {
            case Burst::none:
                break;
            case Burst::nan:
                left = right = std::numeric_limits<float>::quiet_NaN();
                break;
            case Burst::positiveInfinity:
                left = right = std::numeric_limits<float>::infinity();
                break;
            case Burst::negativeInfinity:
                left = right = -std::numeric_limits<float>::infinity();
                break;
            case Burst::huge:
                left = right = (i & 1) ? 1.0e30f : -1.0e30f;
                break;
            case Burst::denormal:
                left = right = (i & 1) ? 1.0e-40f : -3.0e-42f;
                break;
            case Burst::sprinkled:
                if (unit(random) < 0.02f)
                {
                    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(), -1.0e30f};
                    left = bad[i % 3];
                }
                break;
            }
            storage[0][size_t(i)] = left;
            // A host may leave anything in an output-only channel.
            storage[1][size_t(i)] =
                inputChannels(layout) == 2 ? right : std::numeric_limits<float>::quiet_NaN();
        }
    }

    void noteFault(const std::string& what, int n, Burst burst)
    {
        if (faults++ == 0)
        {
            std::ostringstream out;
            out << what << " in block " << blocks << " of " << n << " samples, burst "
                << burstName(burst) << ", " << context;
            firstFault = out.str();
        }
    }

    MorthwickProcessor& processor;
    Layout layout;
    const std::vector<float>& speech;
    std::vector<std::vector<float>> storage;
    size_t position = 0;
};

int randomBlockSize(std::mt19937& random)
{
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    if (kind < 3)
        return std::uniform_int_distribution<int>(1, 16)(random);
    if (kind < 7)
        return std::uniform_int_distribution<int>(17, 1024)(random);
    return std::uniform_int_distribution<int>(1025, largestBlock)(random);
}

void automateRandomSubset(MorthwickProcessor& processor, std::mt19937& random)
{
    static constexpr std::array<float, 4> shares{0.0f, 0.03f, 0.25f, 1.0f};
    const float share = shares[std::uniform_int_distribution<size_t>(0, shares.size() - 1)(random)];
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* parameter : rangedParameters(processor))
        if (unit(random) < share)
            parameter->setValueNotifyingHost(randomLegalValue(*parameter, random));
}

// The performance effects follow the clock and their own switches (a tape stop ends in
// silence), so the recovery comparison runs with them off.
void switchPerformanceEffectsOff(MorthwickProcessor& processor)
{
    for (const char* id : {"stutterOn", "repeatOn", "tapeOn", "freezeOn", "diveOn"})
        setPlainValue(processor, id, 0.0f);
}

// Output RMS over `seconds`, after `lead` seconds of input with an optional burst in the
// middle of the lead.
struct SegmentPlan
{
    double flush = 0.5, burst = 0.25, settle = 1.0, window = 0.5;
};

double runSegmentAndMeasure(HostDriver& driver, double rate, const SegmentPlan& plan, Burst burst,
                            int outputs, std::mt19937& random)
{
    const auto samples = [rate](double seconds) { return long(seconds * rate); };
    driver.restartSignal();
    const auto feed = [&](long total, Burst kind)
    {
        while (total > 0)
        {
            const int n = int(std::min<long>(total, randomBlockSize(random)));
            driver.runBlock(n, kind, random);
            total -= n;
        }
    };
    feed(samples(plan.flush), Burst::none);
    feed(samples(plan.burst), burst);
    feed(samples(plan.settle), Burst::none);

    double sum = 0.0;
    long count = 0;
    long remaining = samples(plan.window);
    while (remaining > 0)
    {
        const int n = int(std::min<long>(remaining, 512));
        driver.runBlock(n, Burst::none, random);
        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < n; ++i)
                sum += double(driver.output(c)[i]) * driver.output(c)[i];
        count += long(n) * outputs;
        remaining -= n;
    }
    return std::sqrt(sum / double(std::max(1L, count)));
}

class Stress : public ::testing::TestWithParam<Layout>
{
};
} // namespace

TEST_P(Stress, HostLikeRunStaysFiniteBoundedAllocationFreeAndRecovers)
{
    const Layout layout = GetParam();
    const auto speech = loadSpeechFixture();
    ASSERT_GT(speech.size(), 48000u) << "spoken phrase fixture missing";
    if (!countsMallocToo())
        std::cout << "note: only operator new is counted in this build\n";

    // Another seed explores other runs: MORTHWICK_STRESS_SEED=n.
    const char* seedText = std::getenv("MORTHWICK_STRESS_SEED");
    std::mt19937 random(unsigned(seedText != nullptr ? std::atol(seedText) : 20261215L) +
                        unsigned(layout));
    MorthwickProcessor processor;
    HostDriver driver(processor, layout, speech);
    std::vector<juce::MemoryBlock> savedStates;
    std::vector<std::string> recoveryFailures;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    for (size_t r = 0; r < sampleRates.size(); ++r)
    {
        // Each layout meets the rates in another order, so every rate follows another.
        const double rate = sampleRates[(r * 3 + size_t(layout) * 2) % sampleRates.size()];
        ASSERT_TRUE(prepareAsHost(processor, layout, rate, largestBlock)) << layoutName(layout);
        EXPECT_EQ(processor.getLatencySamples(), rate > 60000.0 ? 4096 : 2048);
        driver.context =
            std::string(layoutName(layout)) + " at " + std::to_string(int(rate)) + " Hz";

        // Random phase: about three seconds of automation, program changes, restores and bursts.
        long played = 0;
        int burstBlocksLeft = 0;
        Burst burst = Burst::none;
        while (played < long(3.0 * rate))
        {
            automateRandomSubset(processor, random);
            const float event = unit(random);
            if (event < 0.02f)
                processor.setCurrentProgram(std::uniform_int_distribution<int>(0, 16)(random));
            else if (event < 0.03f)
            {
                juce::MemoryBlock state;
                processor.getStateInformation(state);
                if (savedStates.size() < 8)
                    savedStates.push_back(state);
                else
                    savedStates[size_t(random() % savedStates.size())] = state;
            }
            else if (event < 0.045f && !savedStates.empty())
            {
                const auto& state = savedStates[size_t(random() % savedStates.size())];
                processor.setStateInformation(state.getData(), int(state.getSize()));
            }

            if (burstBlocksLeft == 0 && unit(random) < 0.04f)
            {
                burst = burstKinds[size_t(random() % burstKinds.size())];
                burstBlocksLeft = std::uniform_int_distribution<int>(1, 4)(random);
            }
            const int n = randomBlockSize(random);
            driver.runBlock(n, burstBlocksLeft > 0 ? burst : Burst::none, random);
            if (burstBlocksLeft > 0)
                --burstBlocksLeft;
            played += n;
        }

        // Recovery: two fresh processors with the present settings and the same input, one
        // of them given a burst; a second after it the two must sound alike again.
        for (int k = 0; k < 2; ++k)
        {
            const Burst kind = burstKinds[(r * 2 + size_t(k) + size_t(layout)) % burstKinds.size()];
            automateRandomSubset(processor, random);
            switchPerformanceEffectsOff(processor);
            juce::MemoryBlock state;
            processor.getStateInformation(state);

            double level[2] = {};
            for (int run = 0; run < 2; ++run)
            {
                MorthwickProcessor fresh;
                fresh.setStateInformation(state.getData(), int(state.getSize()));
                ASSERT_TRUE(prepareAsHost(fresh, layout, rate, largestBlock));
                HostDriver freshDriver(fresh, layout, speech);
                freshDriver.context = driver.context + (run == 0 ? " (burst)" : " (undisturbed)");
                std::mt19937 blockSizes(unsigned(r * 10 + size_t(k)));
                level[run] =
                    runSegmentAndMeasure(freshDriver, rate, {}, run == 0 ? kind : Burst::none,
                                         outputChannels(layout), blockSizes);
                EXPECT_EQ(freshDriver.faults, 0) << freshDriver.firstFault;
            }

            // A quarter to four times the level that the undisturbed processor gives; near
            // silence where that one is near silent.
            const double afterBurst = level[0], expected = level[1];
            const bool ordinary =
                expected > 0.003 ? (afterBurst >= expected / 4.0 && afterBurst <= expected * 4.0)
                                 : afterBurst <= 0.05;
            if (!ordinary)
            {
                std::ostringstream out;
                out << driver.context << ", burst " << burstName(kind)
                    << ": RMS one second after it " << afterBurst << ", undisturbed " << expected;
                recoveryFailures.push_back(out.str());
            }
        }
    }

    EXPECT_EQ(driver.faults, 0) << driver.faults << " faulty blocks of " << driver.blocks
                                << "; first: " << driver.firstFault;
    EXPECT_TRUE(recoveryFailures.empty()) << [&]
    {
        std::string all;
        for (const auto& failure : recoveryFailures)
            all += failure + "\n";
        return all;
    }();
    EXPECT_GT(driver.blocks, 600);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Stress,
                         ::testing::Values(Layout::stereoToStereo, Layout::monoToMono,
                                           Layout::monoToStereo),
                         [](const auto& info)
                         {
                             switch (info.param)
                             {
                             case Layout::stereoToStereo:
                                 return std::string("StereoToStereo");
                             case Layout::monoToMono:
                                 return std::string("MonoToMono");
                             case Layout::monoToStereo:
                                 return std::string("MonoToStereo");
                             }
                             return std::string("Unknown");
                         });

namespace
{
void* volatile keptAlive = nullptr;
}

// The stress run's allocation check is only as good as the counter behind it.
TEST(AllocationCounter, SeesEveryKindOfAllocationOnItsThreadOnly)
{
    {
        AllocationScope scope;
        keptAlive = new int(3);
        EXPECT_EQ(scope.count(), 1);
        delete static_cast<int*>(keptAlive);
        juce::String grown("x");
        grown << juce::String::repeatedString("long text ", 20);
        EXPECT_GE(scope.count(), 2);
        if (countsMallocToo())
        {
            const int before = scope.count();
            keptAlive = std::malloc(64);
            std::free(keptAlive);
            EXPECT_EQ(scope.count(), before + 1);
        }
    }
    std::atomic<bool> go{false};
    std::thread other(
        [&go]
        {
            while (!go.load())
                std::this_thread::yield();
            keptAlive = new int(4);
        });
    AllocationScope scope;
    go = true;
    other.join();
    EXPECT_EQ(scope.count(), 0);
    delete static_cast<int*>(keptAlive);
}

// The benchmarks weigh the engine's buffers with the same counter.
TEST(AllocationCounter, CountsTheBytesEachAllocationAsksFor)
{
    AllocationScope scope;
    keptAlive = new char[1000];
    EXPECT_EQ(scope.bytes(), 1000);
    delete[] static_cast<char*>(keptAlive);
    std::vector<double> grown;
    grown.reserve(250);
    const long long soFar = 1000 + 250 * static_cast<long long>(sizeof(double));
    EXPECT_EQ(scope.bytes(), soFar);
    if (countsMallocToo())
    {
        keptAlive = std::calloc(3, 16);
        keptAlive = std::realloc(keptAlive, 100);
        std::free(keptAlive);
        EXPECT_EQ(scope.bytes(), soFar + 3 * 16 + 100);
    }
}
