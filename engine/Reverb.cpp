#include "Reverb.h"

#include "SignalGuards.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if MORTHWICK_SSE2
#include <emmintrin.h>
#endif

namespace morthwick
{

namespace
{
constexpr int kLines = Reverb::kLines;
constexpr float kBaseLengths[kLines] = {1559.0f, 1867.0f, 2053.0f, 2251.0f,
                                        2399.0f, 2617.0f, 2797.0f, 3061.0f};
constexpr float kModulationSamples = 12.0f;
constexpr float kInverseSqrtEight = 0.35355338f;

#if MORTHWICK_SSE2
// Unnormalised fast Walsh-Hadamard transform of eight values in natural order, lines 0-3 in
// one register and 4-7 in the other. Each output is formed by the same adds and subtractions
// as in the scalar butterflies (a - b equals a + (-b) exactly), so the bits agree.
void hadamard8(__m128& low, __m128& high)
{
    const __m128 negateOdd = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 negateUpper = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    // Pairs (0,1), (2,3): [x0 + x1, x0 - x1, x2 + x3, x2 - x3].
    const auto pairs = [negateOdd](__m128 x)
    {
        const __m128 first = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 second = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1));
        return _mm_add_ps(first, _mm_xor_ps(second, negateOdd));
    };
    // Pairs (0,2), (1,3): [x0 + x2, x1 + x3, x0 - x2, x1 - x3].
    const auto halves = [negateUpper](__m128 x)
    { return _mm_add_ps(_mm_movelh_ps(x, x), _mm_xor_ps(_mm_movehl_ps(x, x), negateUpper)); };
    const __m128 a = halves(pairs(low));
    const __m128 b = halves(pairs(high));
    low = _mm_add_ps(a, b);
    high = _mm_sub_ps(a, b);
}
#else
// Unnormalised fast Walsh-Hadamard transform of eight values, natural order. The butterflies
// are written out: the compiler keeps a loop nest with data-dependent bounds rolled.
inline void butterfly(float& a, float& b)
{
    const float sum = a + b;
    const float difference = a - b;
    a = sum;
    b = difference;
}

void hadamard8(float* h)
{
    for (int start = 0; start < 8; start += 2)
        butterfly(h[start], h[start + 1]);
    for (int start = 0; start < 8; start += 4)
    {
        butterfly(h[start], h[start + 2]);
        butterfly(h[start + 1], h[start + 3]);
    }
    for (int j = 0; j < 4; ++j)
        butterfly(h[j], h[j + 4]);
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

    const float u = predelay.readDelayed(predelaySamples);
    float wetL;
    float wetR;

#if MORTHWICK_SSE2
    // Lines 0-3 in the first register of each pair, 4-7 in the second. Only the buffer
    // loads and writes go line by line: each line has its own buffer, mask and position.
    const __m128i one = _mm_set1_epi32(1);
    __m128i counterLow =
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lfos.counter)), one);
    __m128i counterHigh =
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lfos.counter + 4)), one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lfos.counter), counterLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lfos.counter + 4), counterHigh);
    const int expired = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(counterLow, one))) |
                        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(counterHigh, one))) << 4;
    if (expired != 0)
    {
        for (int i = 0; i < kLines; ++i)
            if ((expired >> i) & 1)
                lfos.restart(i);
    }

    const auto stepLfo = [this](int first)
    {
        const __m128 value = _mm_loadu_ps(lfos.value + first);
        const __m128 next =
            _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(lfos.target + first), value),
                                         _mm_loadu_ps(lfos.coeff + first)));
        _mm_storeu_ps(lfos.value + first, next);
        return next;
    };
    const __m128 lfoLow = stepLfo(0);
    const __m128 lfoHigh = stepLfo(4);

    const __m128 scaleVector = _mm_set1_ps(lengthScale);
    const __m128 modulationDepth = _mm_set1_ps(kModulationSamples);
    const __m128 unit = _mm_set1_ps(1.0f);
    // Read positions and their floors as RingBuffer::readDelayed forms them: truncation, then
    // one down where that landed above the position (the positions are small).
    struct Reads
    {
        __m128i index; // of the earlier sample, masked
        __m128i mask;
        __m128 fraction;
    };
    const auto readPositions = [&](int first, __m128 lfo)
    {
        const __m128 delay = _mm_add_ps(_mm_mul_ps(scaleVector, _mm_loadu_ps(lengths + first)),
                                        _mm_mul_ps(lfo, modulationDepth));
        const __m128i writePos =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(writePositions + first));
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + first));
        const __m128 p = _mm_sub_ps(_mm_cvtepi32_ps(writePos), delay);
        __m128i index = _mm_cvttps_epi32(p);
        __m128 floorP = _mm_cvtepi32_ps(index);
        const __m128 above = _mm_cmpgt_ps(floorP, p);
        index = _mm_add_epi32(index, _mm_castps_si128(above));
        floorP = _mm_sub_ps(floorP, _mm_and_ps(above, unit));
        return Reads{_mm_and_si128(index, mask), mask, _mm_sub_ps(p, floorP)};
    };
    const Reads readsLow = readPositions(0, lfoLow);
    const Reads readsHigh = readPositions(4, lfoHigh);

    // Away from the end of its buffer a line's two samples are neighbours and come in one
    // 64-bit load; a line whose earlier sample is the buffer's last slot (once a lap) takes
    // the per-sample path for this call.
    const bool atBufferEnd =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(readsLow.index, readsLow.mask),
                                       _mm_cmpeq_epi32(readsHigh.index, readsHigh.mask))) != 0;
    const auto neighbours = [this](int i, uint32_t index)
    {
        return _mm_castsi128_ps(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lines[i].buffer.data() + index)));
    };
    const auto interpolate = [&](int first, const Reads& reads)
    {
        __m128 a;
        __m128 b;
        if (!atBufferEnd)
        {
            const uint64_t indices01 = static_cast<uint64_t>(_mm_cvtsi128_si64(reads.index));
            const uint64_t indices23 = static_cast<uint64_t>(
                _mm_cvtsi128_si64(_mm_unpackhi_epi64(reads.index, reads.index)));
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
                const RingBuffer& line = lines[first + k];
                earlier[k] = line.buffer[static_cast<size_t>(index[k])];
                later[k] = line.buffer[static_cast<size_t>((index[k] + 1) & line.mask)];
            }
            a = _mm_load_ps(earlier);
            b = _mm_load_ps(later);
        }
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), reads.fraction));
    };
    const auto dampAndScale = [&](int first, __m128 y)
    {
        const __m128 state = _mm_loadu_ps(damping.state + first);
        const __m128 damped =
            _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(state, y), _mm_loadu_ps(damping.pole + first)));
        _mm_storeu_ps(damping.state + first, damped);
        return _mm_mul_ps(damped, _mm_loadu_ps(gains + first));
    };
    __m128 tapsLow = dampAndScale(0, interpolate(0, readsLow));
    __m128 tapsHigh = dampAndScale(4, interpolate(4, readsHigh));

    // A non-finite line would ring on forever; start the network afresh instead.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 notFinite = _mm_or_ps(_mm_cmpnlt_ps(_mm_and_ps(tapsLow, magnitude), infinity),
                                       _mm_cmpnlt_ps(_mm_and_ps(tapsHigh, magnitude), infinity));
    if (_mm_movemask_ps(notFinite) != 0)
    {
        clear();
        tapsLow = _mm_setzero_ps();
        tapsHigh = _mm_setzero_ps();
    }

    __m128 mixedLow = tapsLow;
    __m128 mixedHigh = tapsHigh;
    hadamard8(mixedLow, mixedHigh);
    const __m128 injection = _mm_mul_ps(_mm_setr_ps(-0.5f, 0.5f, -0.5f, 0.5f), _mm_set1_ps(u));
    const __m128 scale = _mm_set1_ps(kInverseSqrtEight);
    alignas(16) float writes[kLines];
    _mm_store_ps(writes, _mm_add_ps(_mm_mul_ps(scale, mixedLow), injection));
    _mm_store_ps(writes + 4, _mm_add_ps(_mm_mul_ps(scale, mixedHigh), injection));
#pragma GCC unroll 8
    for (int i = 0; i < kLines; ++i)
        lines[i].write(writes[i]);
    const auto advance = [this, one](int first, const Reads& reads)
    {
        auto* positions = reinterpret_cast<__m128i*>(writePositions + first);
        _mm_storeu_si128(positions,
                         _mm_and_si128(_mm_add_epi32(_mm_loadu_si128(positions), one), reads.mask));
    };
    advance(0, readsLow);
    advance(4, readsHigh);

    // Lane 0 sums the even lines and lane 1 the odd ones, each in the order
    // ((t0 + t2) + t4) + t6, then scales as (sum * 0.6) * wet * 1.2.
    __m128 sums = _mm_add_ps(tapsLow, _mm_movehl_ps(tapsLow, tapsLow));
    sums = _mm_add_ps(sums, tapsHigh);
    sums = _mm_add_ps(sums, _mm_movehl_ps(tapsHigh, tapsHigh));
    sums = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(sums, _mm_set1_ps(0.6f)), _mm_set1_ps(wet)),
                      _mm_set1_ps(1.2f));
    wetL = _mm_cvtss_f32(sums);
    wetR = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    float taps[kLines];
    bool finite = true;
    for (int i = 0; i < kLines; ++i)
    {
        const float lengthMod = lfos.next(i) * kModulationSamples;
        const float y = lines[i].readDelayed(lengthScale * lengths[i] + lengthMod);
        taps[i] = damping.processLowPass(i, y) * gains[i];
        finite = finite && std::isfinite(taps[i]);
    }

    // A non-finite line would ring on forever; start the network afresh instead.
    if (!finite)
    {
        clear();
        std::fill(taps, taps + kLines, 0.0f);
    }

    float mixed[kLines];
    std::copy(taps, taps + kLines, mixed);
    hadamard8(mixed);
    for (int i = 0; i < kLines; ++i)
    {
        const float injection = (i % 2 == 0 ? -0.5f : 0.5f) * u;
        lines[i].write(kInverseSqrtEight * mixed[i] + injection);
        writePositions[i] = lines[i].writePos;
    }

    wetL = (taps[0] + taps[2] + taps[4] + taps[6]) * 0.6f * wet * 1.2f;
    wetR = (taps[1] + taps[3] + taps[5] + taps[7]) * 0.6f * wet * 1.2f;
#endif
    const float dryScale = 1.0f - wet * 0.35f;
    l = wetL + dryScale * l;
    r = wetR + dryScale * r;

    tail = mixOn ? tailSamples : tail - 1;
}

} // namespace morthwick
