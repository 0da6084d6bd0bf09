// Renders the whole engine through a fixed set of scenes and writes each output as raw 32-bit
// floats (left and right interleaved), so two builds can be compared byte for byte with cmp.
// Only the engine's outside is used (setParameter, the performance block, prepare, process),
// so the same scenes render through any internal arrangement of the chain.
//
//   engine_render <output folder> [speech.wav]
//
// Without a speech file the scenes run on a voice-like synthetic tone alone.

#include "Parameters.h"
#include "VoiceEngine.h"
#include "WavFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using morthwick::PerformanceEffects;
using morthwick::VoiceEngine;

namespace
{
using Signal = std::vector<float>;

// A 130 Hz voice-like tone with a slow vibrato and a gap of silence every 1.5 s, mixed with
// the speech (looped) when there is some.
Signal makeInput(double rate, int numSamples, const Signal& speech)
{
    // Each Scene names a rate, a length, starting settings, a block-size rule and an optional
    // hook. render applies the settings and prepares the engine. It then feeds blocks whose
    // lengths blockSize draws, and before each block the hook may move parameters, performance
    // switches and the host clock. Both draw from one fixed-seed Random, so every run repeats the
    // same lengths and moves. The input is a synthetic tone plus optional looped speech, and two
    // scenes overwrite a stretch of it with non-finite and extreme values.
    Signal x(static_cast<size_t>(numSamples));
    double phase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        // The phase step carries a 5 Hz vibrato of ±3 % around 130 Hz; twelve harmonics at 1/k
        // amplitude follow.
        phase += 2.0 * 3.141592653589793 * 130.0 *
                 (1.0 + 0.03 * std::sin(2.0 * 3.14159 * 5.0 * t)) / rate;
        double v = 0.0;
        for (int k = 1; k <= 12; ++k)
            v += std::sin(k * phase) / k;
        // The tone is silent for the last 0.2 s of every 1.5 s, for example 1.3 to 1.5 s and 2.8
        // to 3.0 s; speech, when present, keeps playing through the gap.
        const bool gap = std::fmod(t, 1.5) > 1.3;
        float s = gap ? 0.0f : static_cast<float>(0.15 * v);
        if (!speech.empty())
            s += 0.7f * speech[static_cast<size_t>(i) % speech.size()];
        x[static_cast<size_t>(i)] = s;
    }
    return x;
}

struct Setting
{
    const char* id;
    float value;
};

// Every stage of the chain switched on.
const std::vector<Setting> everyStage = {
    {"inputDb", 2.0f},      {"pitch", 5.0f},        {"formant", -3.0f},
    {"whisper", 0.3f},      {"layerPitch", -12.0f}, {"layerFormant", 2.0f},
    {"layerLevel", 0.5f},   {"growl", 0.7f},        {"rasp", 0.6f},
    {"ringMix", 0.4f},      {"ringFreq", 90.0f},    {"distType", 0.0f},
    {"distDrive", 0.6f},    {"filterType", 1.0f},   {"cutoff", 3000.0f},
    {"resonance", 0.5f},    {"wobble", 0.5f},       {"legion", 0.6f},
    {"legionSpread", 0.7f}, {"reverseMix", 0.4f},   {"reverseLength", 0.4f},
    {"delayMix", 0.4f},     {"delayTime", 230.0f},  {"delayFeedback", 0.6f},
    {"delayType", 1.0f},    {"reverbMix", 0.4f},    {"reverbSize", 0.7f},
    {"lofi", 0.5f},         {"lofiNoise", 0.5f},    {"mix", 0.9f},
    {"outputDb", -1.0f},
};

struct Range
{
    const char* id;
    float low;
    float high;
};

// Every engine parameter over its range in the parameter table, the choices one step beyond
// theirs at each end.
std::vector<Range> engineRanges()
{
    std::vector<Range> ranges;
    for (const auto& p : morthwick::kParameters)
    {
        if (!p.field.isEngine())
            continue;
        // Choice parameters get one step past each end so out-of-range choices are exercised: a
        // choice from 0 to 4 is drawn from -1 to 5. Other parameters keep their exact range.
        const float beyond = p.kind == morthwick::ParameterKind::Choice ? 1.0f : 0.0f;
        ranges.push_back({p.id, p.minimum - beyond, p.maximum + beyond});
    }
    return ranges;
}

// Built once at start-up and read by randomMoves, which indexes it modulo its size, so it must
// hold at least one engine parameter.
const std::vector<Range> ranges = engineRanges();

struct Random
{
    uint32_t state;
    uint32_t next()
    {
        // Xorshift step: a nonzero state stays nonzero and zero stays zero, so the seed must be
        // nonzero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The top 24 bits over 2^24 give a value in [0, 1); the largest, 16777215/16777216, stays
    // below 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

// Called before each block with its first sample's index.
using BlockHook = std::function<void(VoiceEngine&, int start, Random&)>;

struct Scene
{
    std::string name;
    double rate;
    double seconds;
    std::vector<Setting> settings;
    // Returns the next block's length; render cuts it to the samples left.
    std::function<int(Random&)> blockSize;
    // May be empty, in which case render skips it.
    BlockHook hook;
    bool mono = false;
    // Damaged input between these two times (seconds), when end > begin.
    double burstBegin = 0.0, burstEnd = 0.0;
};

// The host clock as the processor writes it: playing from 0 at 120 bpm.
void hostClock(VoiceEngine& e, int start, double rate, bool playing)
{
    // At 120 bpm two beats pass per second, so the position in beats is start × 2 / rate: start
    // 96000 at 48 kHz gives 4.0.
    e.performance.setHostTiming(120.0, playing, start * 2.0 / rate);
}

// Distortion, filter and delay types in turn, and the performance effects switched on and
// off in a cycle of six seconds.
BlockHook cycleEverything(double rate, bool performance)
{
    return [rate, performance](VoiceEngine& e, int start, Random&)
    {
        const double t = start / rate;
        // Tenths of a second drive the type changes. distType steps every 0.4 s through 0 to 4,
        // filterType every 0.7 s through 0 to 3, and delayType every 0.5 s through 0 to 3. At t =
        // 2.9 s, tenth is 29, giving 2, 0 and 1.
        const int tenth = static_cast<int>(t * 10.0);
        e.setParameter("distType", static_cast<float>((tenth / 4) % 5));
        e.setParameter("filterType", static_cast<float>((tenth / 7) % 4));
        e.setParameter("delayType", static_cast<float>((tenth / 5) % 4));
        // lofi ramps from 0.2 to 1.0 over each 3 s and then jumps back.
        e.setParameter("lofi", static_cast<float>(0.2 + 0.8 * std::fmod(t / 3.0, 1.0)));
        hostClock(e, start, rate, true);
        PerformanceEffects& p = e.performance;
        // Parameter changes and the clock still run when performance is off; only the performance
        // fields are left untouched.
        if (!performance)
            return;
        // Within each 6 s: stutter runs 0.5 to 2.0 s with tails after 1.2 s, repeat 2.2 to 2.9 s,
        // tape 3.1 to 3.8 s, freeze 4.0 to 4.9 s, and dive 1.0 to 5.0 s, so several overlap.
        const double phase = std::fmod(t, 6.0);
        p.stutterOn = phase > 0.5 && phase < 2.0;
        p.stutterTails = phase > 1.2;
        p.stutterRate = tenth % 6;
        p.stepMask = 0xA5F3;
        p.repeatOn = phase > 2.2 && phase < 2.9;
        p.repeatLength = tenth % 5;
        p.repeatDrop = -3.0f;
        p.tapeOn = phase > 3.1 && phase < 3.8;
        p.tapeTime = 0.5f;
        p.freezeOn = phase > 4.0 && phase < 4.9;
        p.diveOn = phase > 1.0 && phase < 5.0;
        p.diveAmount = -7.0f;
        p.diveTime = 0.3f;
    };
}

// Random moves of random engine parameters and performance switches every block.
BlockHook randomMoves(double rate)
{
    return [rate](VoiceEngine& e, int start, Random& random)
    {
        // Zero to three moves per block, each setting a random parameter to a uniform value across
        // its widened range.
        const int moves = static_cast<int>(random.next() % 4);
        for (int m = 0; m < moves; ++m)
        {
            const Range& r = ranges[random.next() % ranges.size()];
            e.setParameter(r.id, r.low + (r.high - r.low) * random.unit());
        }
        PerformanceEffects& p = e.performance;
        // When the draw is a multiple of 40, every switch is redrawn from one random word.
        // Stutter, tails and dive each need one bit, while repeat, tape and freeze need two, so
        // they come on less often. The high 16 bits give the step mask, stutterRate lands in 0 to
        // 5, and stutterSteps in 1 to 16.
        if (random.next() % 40 == 0)
        {
            const uint32_t bits = random.next();
            p.stutterOn = (bits & 1u) != 0;
            p.stutterTails = (bits & 2u) != 0;
            p.repeatOn = (bits & 4u) != 0 && (bits & 8u) != 0;
            p.tapeOn = (bits & 16u) != 0 && (bits & 32u) != 0;
            p.freezeOn = (bits & 64u) != 0 && (bits & 128u) != 0;
            p.diveOn = (bits & 256u) != 0;
            p.stepMask = static_cast<uint16_t>(bits >> 16);
            p.stutterRate = static_cast<int32_t>((bits >> 9) % 6);
            p.stutterSteps = static_cast<int32_t>(1 + (bits >> 12) % 16);
        }
        // The clock stops whenever start / 48000 leaves 2 modulo 3, for example for start 96000 to
        // 143999, and plays otherwise.
        hostClock(e, start, rate, (start / 48000) % 3 != 2);
    };
}

int fixedBlock(int n, Random&)
{
    return n;
}

std::vector<Scene> scenes()
{
    using namespace std::placeholders;
    std::vector<Scene> list;
    // fixed(n) binds n into fixedBlock, so that block-size rule ignores its Random and takes no
    // draw from it.
    const auto fixed = [](int n)
    { return std::function<int(Random&)>(std::bind(fixedBlock, n, _1)); };
    // Lengths from 1 to 701 vary block to block, down to a single sample.
    const auto odd = [](Random& r) { return 1 + static_cast<int>(r.next() % 701); };

    // Aggregate order: name, rate, seconds, settings, blockSize, hook, then mono and the burst
    // times where given.
    list.push_back({"every-stage-44k-b512", 44100.0, 6.0, everyStage, fixed(512),
                    cycleEverything(44100.0, true)});
    list.push_back({"every-stage-48k-b333", 48000.0, 6.0, everyStage, fixed(333),
                    cycleEverything(48000.0, true)});
    list.push_back({"every-stage-96k-b97", 96000.0, 6.0, everyStage, fixed(97),
                    cycleEverything(96000.0, true)});
    list.push_back({"every-stage-48k-no-performance", 48000.0, 4.0, everyStage, fixed(512),
                    cycleEverything(48000.0, false)});
    list.push_back(
        {"random-moves-48k-odd-blocks", 48000.0, 8.0, everyStage, odd, randomMoves(48000.0)});
    // Empty settings: the engine starts from its defaults and only the random moves shape it.
    list.push_back({"random-moves-96k-odd-blocks", 96000.0, 4.0, {}, odd, randomMoves(96000.0)});
    // Damaged input from 1.0 to 1.2 s, samples 48000 to 57599.
    list.push_back({"nan-burst-48k", 48000.0, 5.0, everyStage, fixed(256),
                    cycleEverything(48000.0, true), false, 1.0, 1.2});
    list.push_back({"nan-burst-44k-odd-blocks", 44100.0, 4.0, everyStage, odd, randomMoves(44100.0),
                    false, 0.7, 0.75});
    // No settings and no parameter moves, only a stopped host clock.
    list.push_back(
        {"defaults-48k", 48000.0, 3.0, {}, fixed(512), [](VoiceEngine& e, int start, Random&) {
             hostClock(e, start, 48000.0, false);
         }});
    // The final true selects mono, so render hands the engine the left buffer as both channels.
    list.push_back({"mono-every-stage-48k", 48000.0, 3.0, everyStage, fixed(480),
                    cycleEverything(48000.0, true), true});
    return list;
}

float damaged(int i)
{
    // Five kinds cycle by index: NaN, +infinity, a large negative finite value, one near the float
    // maximum, and 1e-40, which is below the smallest normal float.
    switch (i % 5)
    {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -1.0e30f;
    case 3:
        return 3.0e38f;
    default:
        return 1.0e-40f;
    }
}

bool render(const Scene& scene, const Signal& speech, const std::string& folder)
{
    // For example, 44100 × 6 gives 264600 samples per channel.
    const int total = static_cast<int>(scene.rate * scene.seconds);
    const Signal input = makeInput(scene.rate, total, speech);
    auto engine = std::make_unique<VoiceEngine>();
    for (const auto& s : scene.settings)
        engine->setParameter(s.id, s.value);
    // Prepared for blocks up to 4096, above the largest length any scene asks for: 701 from odd
    // and 512 from fixed.
    engine->prepare(scene.rate, 4096);
    engine->snapSmoothers();

    // right is the input read 37 samples ahead, wrapping past the end, at 0.8 gain, so the two
    // channels differ.
    Signal left = input;
    Signal right(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        right[i] = 0.8f * input[(i + 37) % input.size()];
    const int burstBegin = static_cast<int>(scene.burstBegin * scene.rate);
    const int burstEnd = static_cast<int>(scene.burstEnd * scene.rate);
    for (int i = burstBegin; i < burstEnd; ++i)
    {
        left[static_cast<size_t>(i)] = damaged(i);
        // Using i + 2 puts a different kind on the right at the same sample: NaN on the left meets
        // -1e30 on the right.
        right[static_cast<size_t>(i)] = damaged(i + 2);
    }

    // With the fixed seed and the draw order below, every run gets the same block lengths and
    // moves.
    Random random{0x5EED1234u};
    for (int start = 0; start < total;)
    {
        // blockSize draws before the hook, from the same Random; swapping the two would change
        // every later draw and so the output.
        const int n = std::min(scene.blockSize(random), total - start);
        if (scene.hook)
            scene.hook(*engine, start, random);
        float* l = left.data() + start;
        float* r = scene.mono ? l : right.data() + start;
        // The engine works in place on the input buffers; in mono both pointers name one buffer.
        engine->process(l, r, n);
        start += n;
    }

    std::vector<float> interleaved(2 * static_cast<size_t>(total));
    for (size_t i = 0; i < static_cast<size_t>(total); ++i)
    {
        interleaved[2 * i] = left[i];
        // In mono the left channel fills both slots.
        interleaved[2 * i + 1] = scene.mono ? left[i] : right[i];
    }
    const std::string path = folder + "/" + scene.name + ".f32";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // On an open failure the scene returns false without printing its line.
    if (file == nullptr)
        return false;
    const size_t written = std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file);
    std::fclose(file);
    // The rms over both channels is printed as a quick check of each scene.
    double energy = 0.0;
    for (const float v : interleaved)
        energy += static_cast<double>(v) * v;
    std::printf("%-34s %8d frames  rms %.6f\n", scene.name.c_str(), total,
                std::sqrt(energy / static_cast<double>(interleaved.size())));
    // A short write also reports failure.
    return written == interleaved.size();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder> [speech.wav]\n", argv[0]);
        return 2;
    }
    // Speech is read only when a second argument is given; an empty result counts as a failed read
    // and ends with 1.
    const Signal speech = argc > 2 ? morthwick::test::readWav16FirstChannel(argv[2]) : Signal{};
    if (argc > 2 && speech.empty())
    {
        std::fprintf(stderr, "could not read %s\n", argv[2]);
        return 1;
    }
    bool ok = true;
    for (const Scene& scene : scenes())
        ok = render(scene, speech, argv[1]) && ok;
    return ok ? 0 : 1;
}
