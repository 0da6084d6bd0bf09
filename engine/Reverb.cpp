#include "Reverb.h"

#include "AlwaysInline.h"
#include "SignalGuards.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morthwick
{

namespace
{
constexpr int kLines = Reverb::kLines;
constexpr float kBaseLengths[kLines] = {1559.0f, 1867.0f, 2053.0f, 2251.0f,
                                        2399.0f, 2617.0f, 2797.0f, 3061.0f};
constexpr float kModulationSamples = 12.0f;
constexpr float kInverseSqrtEight = 0.35355338f;

struct WetPair
{
    float left;
    float right;
};

// The steps of one sample of the network, each over all eight lines at once. Both paths run the
// same steps in the same order and compute each line's value by the same operations, so their
// bits agree.

#if MORTHWICK_SSE2
// One value per line: lines 0-3 in `low`, 4-7 in `high`.
struct LineValues
{
    __m128 low;
    __m128 high;
};

// A line's read position as RingBuffer::readDelayed forms it: truncation, then one down where
// that landed above the position (the positions are small).
struct ReadPositions
{
    __m128i index; // of the earlier sample, masked
    __m128i mask;
    __m128 fraction;
};

inline __m128i loadIntegers(const int32_t* first)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
}

inline void storeIntegers(int32_t* first, __m128i values)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), values);
}

// Unnormalised fast Walsh-Hadamard transform of eight values in natural order. Each output is
// formed by the same adds and subtractions as in the scalar butterflies (a - b equals a + (-b)
// exactly), so the bits agree.
MORTHWICK_ALWAYS_INLINE LineValues hadamard8(LineValues x)
{
    const __m128 negateOdd = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 negateUpper = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    // Pairs (0,1), (2,3): [x0 + x1, x0 - x1, x2 + x3, x2 - x3].
    const auto pairs = [negateOdd](__m128 v)
    {
        const __m128 first = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 second = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1));
        return _mm_add_ps(first, _mm_xor_ps(second, negateOdd));
    };
    // Pairs (0,2), (1,3): [x0 + x2, x1 + x3, x0 - x2, x1 - x3].
    const auto halves = [negateUpper](__m128 v)
    { return _mm_add_ps(_mm_movelh_ps(v, v), _mm_xor_ps(_mm_movehl_ps(v, v), negateUpper)); };
    const __m128 a = halves(pairs(x.low));
    const __m128 b = halves(pairs(x.high));
    return {_mm_add_ps(a, b), _mm_sub_ps(a, b)};
}

// Each line's length modulation, one LFO step, as RandomLfoBank8::next computes it.
MORTHWICK_ALWAYS_INLINE LineValues nextModulation(RandomLfoBank8& lfos)
{
    const __m128i one = _mm_set1_epi32(1);
    const __m128i counterLow = _mm_sub_epi32(loadIntegers(lfos.counter), one);
    const __m128i counterHigh = _mm_sub_epi32(loadIntegers(lfos.counter + 4), one);
    storeIntegers(lfos.counter, counterLow);
    storeIntegers(lfos.counter + 4, counterHigh);
    const int expired = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(counterLow, one))) |
                        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(counterHigh, one))) << 4;
    if (expired != 0)
    {
        for (int i = 0; i < kLines; ++i)
            if ((expired >> i) & 1)
                lfos.restart(i);
    }

    const auto step = [&lfos](int first)
    {
        const __m128 value = _mm_loadu_ps(lfos.value + first);
        const __m128 next =
            _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(lfos.target + first), value),
                                         _mm_loadu_ps(lfos.coeff + first)));
        _mm_storeu_ps(lfos.value + first, next);
        return next;
    };
    const __m128 low = step(0);
    const __m128 high = step(4);
    return {low, high};
}

MORTHWICK_ALWAYS_INLINE ReadPositions readPositions(const Reverb& reverb, int first,
                                                    __m128 modulation)
{
    const __m128 delay = _mm_add_ps(
        _mm_mul_ps(_mm_set1_ps(reverb.lengthScale), _mm_loadu_ps(reverb.lengths + first)),
        _mm_mul_ps(modulation, _mm_set1_ps(kModulationSamples)));
    const __m128i mask = loadIntegers(reverb.masks + first);
    const __m128 p =
        _mm_sub_ps(_mm_cvtepi32_ps(loadIntegers(reverb.writePositions + first)), delay);
    __m128i index = _mm_cvttps_epi32(p);
    __m128 floorP = _mm_cvtepi32_ps(index);
    const __m128 above = _mm_cmpgt_ps(floorP, p);
    index = _mm_add_epi32(index, _mm_castps_si128(above));
    floorP = _mm_sub_ps(floorP, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    return {_mm_and_si128(index, mask), mask, _mm_sub_ps(p, floorP)};
}

// Four lines' outputs, linearly interpolated between the two samples around each position.
MORTHWICK_ALWAYS_INLINE __m128 interpolate(const Reverb& reverb, int first,
                                           const ReadPositions& reads, bool atBufferEnd)
{
    __m128 a;
    __m128 b;
    if (!atBufferEnd)
    {
        // Away from the end of its buffer a line's two samples are neighbours and come in one
        // 64-bit load.
        const auto neighbours = [&reverb](int i, uint32_t index)
        {
            return _mm_castsi128_ps(_mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(reverb.lines[i].buffer.data() + index)));
        };
        const uint64_t indices01 = static_cast<uint64_t>(_mm_cvtsi128_si64(reads.index));
        const uint64_t indices23 =
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(reads.index, reads.index)));
        // [a0 a1 b0 b1] and [a2 a3 b2 b3]
        const __m128 pairs01 =
            _mm_unpacklo_ps(neighbours(first, static_cast<uint32_t>(indices01)),
                            neighbours(first + 1, static_cast<uint32_t>(indices01 >> 32)));
        const __m128 pairs23 =
            _mm_unpacklo_ps(neighbours(first + 2, static_cast<uint32_t>(indices23)),
                            neighbours(first + 3, static_cast<uint32_t>(indices23 >> 32)));
        a = _mm_movelh_ps(pairs01, pairs23);
        b = _mm_movehl_ps(pairs23, pairs01);
    }
    else
    {
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), reads.index);
        alignas(16) float earlier[4];
        alignas(16) float later[4];
        for (int k = 0; k < 4; ++k)
        {
            const RingBuffer& line = reverb.lines[first + k];
            earlier[k] = line.buffer[static_cast<size_t>(index[k])];
            later[k] = line.buffer[static_cast<size_t>((index[k] + 1) & line.mask)];
        }
        a = _mm_load_ps(earlier);
        b = _mm_load_ps(later);
    }
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), reads.fraction));
}

// What each line gives at its modulated length, before this sample's write.
MORTHWICK_ALWAYS_INLINE LineValues readLines(const Reverb& reverb, const LineValues& modulation)
{
    const ReadPositions low = readPositions(reverb, 0, modulation.low);
    const ReadPositions high = readPositions(reverb, 4, modulation.high);
    // A line whose earlier sample is its buffer's last slot (once a lap) sends all eight down
    // the per-sample path for this call.
    const bool atBufferEnd =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(low.index, low.mask),
                                       _mm_cmpeq_epi32(high.index, high.mask))) != 0;
    const __m128 readLow = interpolate(reverb, 0, low, atBufferEnd);
    const __m128 readHigh = interpolate(reverb, 4, high, atBufferEnd);
    return {readLow, readHigh};
}

// The damping low-pass and the decay gain of each line.
MORTHWICK_ALWAYS_INLINE LineValues dampAndScale(OnePoleBank8& damping, const float* gains,
                                                const LineValues& y)
{
    const auto lanes = [&](int first, __m128 x)
    {
        const __m128 state = _mm_loadu_ps(damping.state + first);
        const __m128 damped =
            _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(state, x), _mm_loadu_ps(damping.pole + first)));
        _mm_storeu_ps(damping.state + first, damped);
        return _mm_mul_ps(damped, _mm_loadu_ps(gains + first));
    };
    const __m128 low = lanes(0, y.low);
    const __m128 high = lanes(4, y.high);
    return {low, high};
}

MORTHWICK_ALWAYS_INLINE bool allFinite(const LineValues& x)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 notFinite = _mm_or_ps(_mm_cmpnlt_ps(_mm_and_ps(x.low, magnitude), infinity),
                                       _mm_cmpnlt_ps(_mm_and_ps(x.high, magnitude), infinity));
    return _mm_movemask_ps(notFinite) == 0;
}

MORTHWICK_ALWAYS_INLINE LineValues silentLines()
{
    return {_mm_setzero_ps(), _mm_setzero_ps()};
}

// Writes the mixed taps and the input back into the lines and moves every line on one sample.
MORTHWICK_ALWAYS_INLINE void feedBack(Reverb& reverb, const LineValues& taps, float input)
{
    const LineValues mixed = hadamard8(taps);
    const __m128 injection = _mm_mul_ps(_mm_setr_ps(-0.5f, 0.5f, -0.5f, 0.5f), _mm_set1_ps(input));
    const __m128 scale = _mm_set1_ps(kInverseSqrtEight);
    alignas(16) float writes[kLines];
    _mm_store_ps(writes, _mm_add_ps(_mm_mul_ps(scale, mixed.low), injection));
    _mm_store_ps(writes + 4, _mm_add_ps(_mm_mul_ps(scale, mixed.high), injection));
#pragma GCC unroll 8
    for (int i = 0; i < kLines; ++i)
        reverb.lines[i].write(writes[i]);

    const __m128i one = _mm_set1_epi32(1);
    for (int first = 0; first < kLines; first += 4)
    {
        int32_t* positions = reverb.writePositions + first;
        storeIntegers(positions, _mm_and_si128(_mm_add_epi32(loadIntegers(positions), one),
                                               loadIntegers(reverb.masks + first)));
    }
}

// The even lines feed the left output and the odd ones the right: lane 0 sums the even lines
// and lane 1 the odd ones, each in the order ((t0 + t2) + t4) + t6, then scales as
// (sum * 0.6) * wet * 1.2.
MORTHWICK_ALWAYS_INLINE WetPair wetOutput(const LineValues& taps, float wet)
{
    __m128 sums = _mm_add_ps(taps.low, _mm_movehl_ps(taps.low, taps.low));
    sums = _mm_add_ps(sums, taps.high);
    sums = _mm_add_ps(sums, _mm_movehl_ps(taps.high, taps.high));
    sums = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(sums, _mm_set1_ps(0.6f)), _mm_set1_ps(wet)),
                      _mm_set1_ps(1.2f));
    return {_mm_cvtss_f32(sums),
            _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1)))};
}
#else
struct LineValues
{
    float line[kLines];
};

// Unnormalised fast Walsh-Hadamard transform of eight values, natural order. The butterflies
// are written out: the compiler keeps a loop nest with data-dependent bounds rolled.
inline void butterfly(float& a, float& b)
{
    const float sum = a + b;
    const float difference = a - b;
    a = sum;
    b = difference;
}

inline LineValues hadamard8(LineValues x)
{
    float* h = x.line;
    for (int start = 0; start < 8; start += 2)
        butterfly(h[start], h[start + 1]);
    for (int start = 0; start < 8; start += 4)
    {
        butterfly(h[start], h[start + 2]);
        butterfly(h[start + 1], h[start + 3]);
    }
    for (int j = 0; j < 4; ++j)
        butterfly(h[j], h[j + 4]);
    return x;
}

inline LineValues nextModulation(RandomLfoBank8& lfos)
{
    LineValues modulation;
    for (int i = 0; i < kLines; ++i)
        modulation.line[i] = lfos.next(i);
    return modulation;
}

inline LineValues readLines(const Reverb& reverb, const LineValues& modulation)
{
    LineValues y;
    for (int i = 0; i < kLines; ++i)
        y.line[i] = reverb.lines[i].readDelayed(reverb.lengthScale * reverb.lengths[i] +
                                                modulation.line[i] * kModulationSamples);
    return y;
}

inline LineValues dampAndScale(OnePoleBank8& damping, const float* gains, const LineValues& y)
{
    LineValues taps;
    for (int i = 0; i < kLines; ++i)
        taps.line[i] = damping.processLowPass(i, y.line[i]) * gains[i];
    return taps;
}

inline bool allFinite(const LineValues& x)
{
    return std::all_of(x.line, x.line + kLines, [](float v) { return std::isfinite(v); });
}

inline LineValues silentLines()
{
    return {};
}

inline void feedBack(Reverb& reverb, const LineValues& taps, float input)
{
    const LineValues mixed = hadamard8(taps);
    for (int i = 0; i < kLines; ++i)
    {
        const float injection = (i % 2 == 0 ? -0.5f : 0.5f) * input;
        reverb.lines[i].write(kInverseSqrtEight * mixed.line[i] + injection);
        reverb.writePositions[i] = reverb.lines[i].writePos;
    }
}

inline WetPair wetOutput(const LineValues& taps, float wet)
{
    const float* t = taps.line;
    return {(t[0] + t[2] + t[4] + t[6]) * 0.6f * wet * 1.2f,
            (t[1] + t[3] + t[5] + t[7]) * 0.6f * wet * 1.2f};
}
#endif
} // namespace

void Reverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const float rateRatio = static_cast<float>(sampleRate / 48000.0);
    for (int i = 0; i < kLines; ++i)
    {
        const double base = static_cast<double>(kBaseLengths[i]);
        lines[i].prepare(68 + static_cast<int>(2.2 * base * sampleRate / 48000.0));
        writePositions[i] = lines[i].writePos;
        masks[i] = lines[i].mask;
        lengths[i] = kBaseLengths[i] * rateRatio;
        damping.setCutoff(i, sampleRate, 6000.0f);
        const float rate = std::fmax(0.3f + 0.07f * static_cast<float>(i), 0.01f);
        lfos.prepare(i, static_cast<uint32_t>(131 * i + 2748), rate, sampleRate);
    }
    predelay.prepare(4 + static_cast<int>(0.05 * sampleRate));
    highPass.setCutoff(sampleRate, 120.0f);
}

void Reverb::beginBlock(float reverbSize)
{
    const float fs = static_cast<float>(sampleRate);
    const float size = std::clamp(reverbSize, 0.0f, 1.0f);
    const float decay = 0.6f * std::pow(23.0f, size); // T60, seconds
    lengthScale = size * 1.5f + 0.55f;
    for (int i = 0; i < kLines; ++i)
        gains[i] = std::pow(10.0f, -3.0f * lengths[i] * lengthScale / (fs * decay));
    tailSamples = static_cast<int32_t>(static_cast<double>(decay) * sampleRate);
    predelaySamples = fs * 0.02f;
}

void Reverb::clear()
{
    for (int i = 0; i < kLines; ++i)
    {
        std::fill(lines[i].buffer.begin(), lines[i].buffer.end(), 0.0f);
        damping.state[i] = 0.0f;
    }
}

void Reverb::process(float& l, float& r)
{
    // The input filter and the predelay stay current even while the network is idle.
    const float in = zeroBeyond((l + r) * 0.5f, kDebrisLimit);
    predelay.write(in - highPass.processLowPass(in));

    const float wet = mixSmoother.next();
    const bool mixOn = wet > 1.0e-4f;
    if (!mixOn && tail <= 0)
        return;

    const float input = predelay.readDelayed(predelaySamples);
    LineValues taps = dampAndScale(damping, gains, readLines(*this, nextModulation(lfos)));
    // A non-finite line would ring on forever; start the network afresh instead.
    if (!allFinite(taps))
    {
        clear();
        taps = silentLines();
    }
    feedBack(*this, taps, input);

    const WetPair wetOut = wetOutput(taps, wet);
    const float dryScale = 1.0f - wet * 0.35f;
    l = wetOut.left + dryScale * l;
    r = wetOut.right + dryScale * r;

    tail = mixOn ? tailSamples : tail - 1;
}

} // namespace morthwick
