// The host's bypass switch, through the VST3 interfaces: a steady tone through the plug-in set to
// sound unlike its input (an octave down, 18 dB quieter), with the host's bypass parameter
// switched on and off at points inside blocks, some soon after the last switch and some long
// after. The output may never step from one sample to the next by more than either signal does
// by itself: each switch fades between the processed and the latency-aligned dry signal.

#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;

constexpr double toneHz = 220.0;
constexpr float toneLevel = 0.5f;

struct BypassCase
{
    double sampleRate;
    int block;
};

void PrintTo(const BypassCase& c, std::ostream* out)
{
    *out << c.sampleRate << " Hz, " << c.block << "-sample blocks";
}

// Where the bypass switches, in samples after the tone has settled, and to which state: quick
// turns within a fade, and long stretches either way.
struct Switch
{
    double seconds;
    bool on;
};
const Switch switches[] = {
    {0.0003, true},  {0.4, false}, {0.4051, true},  {0.41, false}, {0.8, true},
    {0.9007, false}, {1.4, true},  {1.4203, false}, {1.9, true},
};
constexpr double settleSeconds = 1.0;
constexpr double endSeconds = 2.4;

class HostBypass : public ::testing::TestWithParam<BypassCase>
{
protected:
    PluginModule module;
    HostApplication hostApplication;
    std::unique_ptr<Instance> plugin;

    vst::ParamID idWhere(const std::function<bool(const vst::ParameterInfo&)>& matches) const
    {
        vst::ParameterInfo info{};
        for (int32 i = 0; i < plugin->controller->getParameterCount(); ++i)
            if (plugin->controller->getParameterInfo(i, info) == kResultOk && matches(info))
                return info.id;
        return vst::kNoParamId;
    }
};

// The largest change from one sample to the next within [from, to).
float largestStep(const std::vector<float>& signal, size_t from, size_t to, size_t* where = nullptr)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < signal.size(); ++i)
    {
        const float step = std::abs(signal[i] - signal[i - 1]);
        if (step > largest)
        {
            largest = step;
            if (where != nullptr)
                *where = i;
        }
    }
    return largest;
}

TEST_P(HostBypass, SwitchingFadesWithoutAStepEitherWay)
{
    const auto [sampleRate, block] = GetParam();
    ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
    plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
    ASSERT_TRUE(plugin->isValid());
    const auto bypassID = idWhere([](const vst::ParameterInfo& info)
                                  { return (info.flags & vst::ParameterInfo::kIsBypass) != 0; });
    const auto pitchID = plugin->parameterIDOfTitle("Pitch");
    const auto outputID = plugin->parameterIDOfTitle("Output");
    ASSERT_NE(bypassID, vst::kNoParamId);
    ASSERT_NE(pitchID, vst::kNoParamId);
    ASSERT_NE(outputID, vst::kNoParamId);

    vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
    plugin->processor->setBusArrangements(&stereo, 1, &stereo, 1);
    plugin->component->activateBus(vst::kAudio, vst::kInput, 0, true);
    plugin->component->activateBus(vst::kAudio, vst::kOutput, 0, true);
    vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, block, sampleRate};
    plugin->processor->setupProcessing(setup);
    plugin->component->setActive(true);
    plugin->processor->setProcessing(true);
    plugin->processing = true;
    const auto latency = size_t(plugin->processor->getLatencySamples());
    ASSERT_GT(latency, 0u);

    const auto length = size_t(endSeconds * sampleRate);
    const auto settled = size_t(settleSeconds * sampleRate);
    std::vector<float> tone(length), output(length);
    for (size_t i = 0; i < length; ++i)
        tone[i] =
            toneLevel * float(std::sin(2.0 * 3.14159265358979 * toneHz * double(i) / sampleRate));

    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    ParameterChangeList toPlugin, fromPlugin;
    StereoBlock buses{left.data(), right.data(), block, &toPlugin, &fromPlugin};
    auto& data = buses.data;

    size_t nextSwitch = 0;
    for (size_t start = 0; start < length; start += size_t(block))
    {
        const auto n = std::min(size_t(block), length - start);
        std::copy_n(tone.begin() + long(start), n, left.begin());
        std::copy_n(tone.begin() + long(start), n, right.begin());
        toPlugin.clear();
        fromPlugin.clear();
        int32 index = 0, point = 0;
        if (start == 0)
        {
            toPlugin.addParameterData(pitchID, index)->addPoint(0, 0.25, point);   // -12 st
            toPlugin.addParameterData(outputID, index)->addPoint(0, 0.375, point); // -18 dB
        }
        while (nextSwitch < std::size(switches))
        {
            const auto at = settled + size_t(switches[nextSwitch].seconds * sampleRate);
            if (at >= start + n)
                break;
            toPlugin.addParameterData(bypassID, index)
                ->addPoint(int32(at - start), switches[nextSwitch].on ? 1.0 : 0.0, point);
            ++nextSwitch;
        }
        data.numSamples = int32(n);
        ASSERT_EQ(plugin->processor->process(data), kResultOk);
        std::copy_n(left.begin(), n, output.begin() + long(start));
    }

    // What each signal does by itself: the tone, and the processed sound before any switch.
    const float toneStep =
        2.0f * toneLevel * float(std::sin(3.14159265358979 * toneHz / sampleRate));
    const float processedStep = largestStep(output, settled / 2, settled);
    const float allowed = std::max(toneStep, processedStep) * 1.1f + 1e-3f;

    size_t where = 0;
    const float largest = largestStep(output, settled / 2, length, &where);
    EXPECT_LE(largest, allowed) << "a step of " << largest << " at " << double(where) / sampleRate
                                << " s; the tone steps by at most " << toneStep
                                << ", the processed sound by " << processedStep;

    // The switches took effect: the long stretches end fully dry (the tone, latency-aligned)
    // and fully processed (far quieter than the tone).
    const auto at = [&](double seconds) { return settled + size_t(seconds * sampleRate); };
    const auto dryDifference = [&](size_t from, size_t to)
    {
        float worst = 0.0f;
        for (size_t i = from; i < to; ++i)
            worst = std::max(worst, std::abs(output[i] - tone[i - latency]));
        return worst;
    };
    const auto peak = [&](size_t from, size_t to)
    {
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::abs(output[i]));
        return p;
    };
    const auto fadeAllowance = size_t(0.03 * sampleRate) + size_t(block);
    EXPECT_LT(dryDifference(at(0.0003) + fadeAllowance, at(0.4)), 1e-4f) << "bypassed";
    EXPECT_LT(dryDifference(at(0.8) + fadeAllowance, at(0.9007)), 1e-4f) << "bypassed";
    EXPECT_LT(dryDifference(at(1.9) + fadeAllowance, length), 1e-4f) << "bypassed at the end";
    EXPECT_LT(peak(at(1.2), at(1.4)), 0.15f) << "processed after the switch back";
    EXPECT_GT(peak(at(0.2), at(0.4)), 0.45f) << "the dry tone while bypassed";
}

INSTANTIATE_TEST_SUITE_P(HostBypassCases, HostBypass,
                         ::testing::Values(BypassCase{48000.0, 64}, BypassCase{48000.0, 480},
                                           BypassCase{96000.0, 128}),
                         [](const auto& info)
                         {
                             return "Rate" + std::to_string(int(info.param.sampleRate)) + "Block" +
                                    std::to_string(info.param.block);
                         });
} // namespace
