// The tuned reverb against a plain reference: the eight-line network written out one line and
// one sample at a time, with nothing side by side and no vector registers. Both run over
// speech with the mix and the size moving, so the tail counter and the idle stretches are
// crossed as well.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace morthwick;
using namespace morthwick::test;

namespace
{
// Base delay-line lengths in samples at 48 kHz. prepare scales them by rate / 48000.
constexpr int lineCount = 8;
constexpr float baseLengths[lineCount] = {1559.0f, 1867.0f, 2053.0f, 2251.0f,
                                          2399.0f, 2617.0f, 2797.0f, 3061.0f};

struct ReferenceReverb
{
    double sampleRate = 48000.0;
    RingBuffer lines[lineCount];
    float lengths[lineCount] = {};
    OnePoleFilter damping[lineCount];
    RandomLfo lfos[lineCount];
    RingBuffer predelay;
    OnePoleFilter highPass;
    OnePoleSmoother mix;
    int tail = 0;
    // Once per block.
    float scale = 1.0f;
    float gains[lineCount] = {};
    int tailSamples = 0;

    void prepare(double rate, float initialMix)
    {
        sampleRate = rate;
        for (int i = 0; i < lineCount; ++i)
        {
            // Capacity is 2.2 times the scaled base length plus 68 samples. The largest read, at
            // size 1, is 2.05 times the length plus the modulation swing.
            lines[i].prepare(68 + static_cast<int>(2.2 * baseLengths[i] * rate / 48000.0));
            lengths[i] = baseLengths[i] * static_cast<float>(rate / 48000.0);
            damping[i].setCutoff(rate, 6000.0f);
            // Each line gets its own seed and a rate of 0.3 + 0.07·i.
            lfos[i].prepare(static_cast<uint32_t>(131 * i + 2748),
                            std::max(0.3f + 0.07f * static_cast<float>(i), 0.01f), rate);
        }
        // Holds about 50 ms. process reads it 20 ms back.
        predelay.prepare(4 + static_cast<int>(0.05 * rate));
        highPass.setCutoff(rate, 120.0f);
        mix.setTime(rate, 30.0f);
        mix.snap(initialMix);
    }

    void beginBlock(float reverbMix, float reverbSize)
    {
        mix.setTarget(reverbMix);
        const float fs = static_cast<float>(sampleRate);
        const float size = std::clamp(reverbSize, 0.0f, 1.0f);
        // Decay time in seconds: 0.6 at size 0, up to 0.6 · 23 = 13.8 at size 1. Each gain takes
        // −3 in log10 (−60 dB) over that time, spread over the line's own delay, e.g. for scale 1,
        // a 2400-sample line at 48 kHz with decay 1 s: 10^(−0.15) ≈ 0.71.
        const float decay = 0.6f * std::pow(23.0f, size);
        scale = size * 1.5f + 0.55f;
        for (int i = 0; i < lineCount; ++i)
            gains[i] = std::pow(10.0f, -3.0f * lengths[i] * scale / (fs * decay));
        // The tail counter reload: the decay time in samples.
        tailSamples = static_cast<int>(static_cast<double>(decay) * sampleRate);
    }

    void process(float& l, float& r)
    {
        const float in = (l + r) * 0.5f;
        // Input minus its 120 Hz low-pass is the high-passed signal. It is written even when idle,
        // so the predelay stays current.
        predelay.write(in - highPass.processLowPass(in));
        const float wet = mix.next();
        // The network is skipped only when the smoothed mix is below the threshold and the tail
        // counter has run out.
        if (!(wet > 1e-4f || tail > 0))
            return;

        const float u = predelay.readDelayed(static_cast<float>(sampleRate) * 0.02f);
        float taps[lineCount];
        for (int i = 0; i < lineCount; ++i)
        {
            const float modulation = lfos[i].next();
            const float y = lines[i].readDelayed(scale * lengths[i] + modulation * 12.0f);
            taps[i] = damping[i].processLowPass(y) * gains[i];
        }
        // In-place Walsh–Hadamard transform of the eight taps. The 1/√8 factor below makes it
        // orthogonal, so the feedback keeps energy apart from the gains.
        float h[lineCount];
        std::copy(taps, taps + lineCount, h);
        for (int stride = 1; stride < lineCount; stride *= 2)
            for (int start = 0; start < lineCount; start += 2 * stride)
                for (int j = start; j < start + stride; ++j)
                {
                    const float a = h[j];
                    const float b = h[j + stride];
                    h[j] = a + b;
                    h[j + stride] = a - b;
                }
        for (int i = 0; i < lineCount; ++i)
            lines[i].write(0.35355338f * h[i] + (i % 2 == 0 ? -0.5f : 0.5f) * u);

        // Even lines feed the left channel, odd lines the right.
        const float wetL = (taps[0] + taps[2] + taps[4] + taps[6]) * 0.6f * wet * 1.2f;
        const float wetR = (taps[1] + taps[3] + taps[5] + taps[7]) * 0.6f * wet * 1.2f;
        // Full wet lowers the dry signal by 35%.
        l = wetL + (1.0f - wet * 0.35f) * l;
        r = wetR + (1.0f - wet * 0.35f) * r;
        // Reloaded on every wet sample, counted down once the mix is off. Values at or below zero
        // mean idle.
        tail = wet > 1e-4f ? tailSamples : tail - 1;
    }
};

// The mix and the size for the block starting at `start`: on, moved, off long enough for the
// smoothed mix to fall under its threshold with the tail still running, and on again.
struct Setting
{
    float mix;
    float size;
};
// The schedule by time: a large room at 0.6 mix; full mix with the smallest size; 1.2 s off; then
// 0.4 mix at the largest size.
Setting settingAt(int start, double rate)
{
    const double t = start / rate;
    if (t < 1.0)
        return {0.6f, 0.7f};
    if (t < 2.0)
        return {1.0f, 0.0f};
    if (t < 3.2)
        return {0.0f, 0.0f};
    return {0.4f, 1.0f};
}
} // namespace

TEST(ReverbReference, TunedNetworkMatchesThePlainOneOnSpeech)
{
    const Signal speech = spokenPhrase();
    ASSERT_GT(speech.size(), 100000u) << "spoken phrase fixture missing";
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        // Four seconds, so every stage of the schedule is covered. The right channel is the phrase
        // offset by 311 samples and scaled by 0.7, so the channels differ.
        const int n = static_cast<int>(4.0 * rate);
        Signal left(static_cast<size_t>(n));
        Signal right(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            left[static_cast<size_t>(i)] = speech[static_cast<size_t>(i) % speech.size()];
            right[static_cast<size_t>(i)] =
                0.7f * speech[static_cast<size_t>(i + 311) % speech.size()];
        }

        auto engine = makeEngine(rate, {{"reverbMix", 0.6f}, {"reverbSize", 0.7f}});
        auto reference = std::make_unique<ReferenceReverb>();
        reference->prepare(rate, 0.6f);

        const int block = 300;
        double worst = 0.0;
        int worstAt = -1;
        double level = 0.0;
        int idleSamples = 0;
        for (int start = 0; start < n; start += block)
        {
            const Setting s = settingAt(start, rate);
            engine->setParameter("reverbMix", s.mix);
            engine->setParameter("reverbSize", s.size);
            // The engine's smoother target is set from its own stored parameter, so both models
            // start smoothing towards the same mix in each block.
            engine->reverb.mixSmoother.setTarget(engine->params.reverbMix);
            engine->beginStageBlocks();
            reference->beginBlock(s.mix, s.size);
            for (int j = start; j < std::min(n, start + block); ++j)
            {
                float tunedL = left[static_cast<size_t>(j)];
                float tunedR = right[static_cast<size_t>(j)];
                float plainL = tunedL;
                float plainR = tunedR;
                engine->reverb.process(tunedL, tunedR);
                reference->process(plainL, plainR);
                const double error =
                    std::max(std::fabs(tunedL - plainL), std::fabs(tunedR - plainR));
                if (error > worst)
                {
                    worst = error;
                    worstAt = j;
                }
                level = std::max(level, static_cast<double>(std::fabs(plainL)));
                idleSamples += reference->tail > 0 ? 0 : 1;
            }
            // The tail counters must agree at every block boundary, not just in the samples.
            ASSERT_EQ(engine->reverb.tail, reference->tail) << rate << " block at " << start;
        }
        EXPECT_LT(worst, 1e-6) << rate << " Hz, worst at sample " << worstAt;
        // The comparison means something: the network rang, and stopped in the idle stretch.
        EXPECT_GT(level, 0.1) << rate;
        // The idle stretch must be real but shorter than the 1.2 s off period, since the tail runs
        // past the mix fade.
        EXPECT_GT(idleSamples, static_cast<int>(0.2 * rate)) << rate;
        EXPECT_LT(idleSamples, static_cast<int>(0.5 * rate)) << rate;
    }
}
