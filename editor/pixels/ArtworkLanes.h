#pragma once

// Pixels side by side: single-precision and 32-bit integer lanes with the few operations the
// artwork's noise needs, for one pixel (plain float, uint32 and bool) or four neighbouring ones,
// and eight 16-bit lanes for the upscale's blends. Every operation rounds exactly like the same
// scalar operation (SSE2 arithmetic is IEEE single precision, the integer products wrap modulo
// 2^32), so a formula written once over the lane type gives the same bits for one pixel and for
// four.
//
// Without SSE2 (Simd.h), the lanes are written in plain C++; a build with MORTHWICK_PLAIN_CODE
// takes them on x86 too, so that they are built and tested.

#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace artwork_lanes
{
#if MORTHWICK_SSE2

struct Floats
{
    __m128 v;
};
struct Ints
{
    __m128i v;
};
// All bits set in a lane where a comparison held.
struct Mask
{
    __m128 v;
};

inline Floats splat(float f)
{
    return {_mm_set1_ps(f)};
}
inline Floats load(const float* p)
{
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, Floats a)
{
    _mm_storeu_ps(p, a.v);
}
inline Floats operator+(Floats a, Floats b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline Floats operator-(Floats a, Floats b)
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline Floats operator*(Floats a, Floats b)
{
    return {_mm_mul_ps(a.v, b.v)};
}
inline Floats operator/(Floats a, Floats b)
{
    return {_mm_div_ps(a.v, b.v)};
}
inline Mask operator<(Floats a, Floats b)
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask operator&&(Mask a, Mask b)
{
    return {_mm_and_ps(a.v, b.v)};
}
inline Mask operator||(Mask a, Mask b)
{
    return {_mm_or_ps(a.v, b.v)};
}
inline Mask operator!(Mask a)
{
    return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))};
}
inline bool any(Mask m)
{
    return _mm_movemask_ps(m.v) != 0;
}
inline bool all(Mask m)
{
    return _mm_movemask_ps(m.v) == 15;
}
inline Mask maskOf(const bool lanes[4])
{
    return {_mm_castsi128_ps(
        _mm_set_epi32(lanes[3] ? -1 : 0, lanes[2] ? -1 : 0, lanes[1] ? -1 : 0, lanes[0] ? -1 : 0))};
}
// m ? a : b, lane by lane.
inline Floats select(Mask m, Floats a, Floats b)
{
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline Floats squareRoot(Floats a)
{
    return {_mm_sqrt_ps(a.v)};
}

inline Ints splatInt(std::uint32_t i)
{
    return {_mm_set1_epi32(static_cast<int>(i))};
}
inline Ints operator+(Ints a, Ints b)
{
    return {_mm_add_epi32(a.v, b.v)};
}
inline Ints operator^(Ints a, Ints b)
{
    return {_mm_xor_si128(a.v, b.v)};
}
inline Ints operator&(Ints a, Ints b)
{
    return {_mm_and_si128(a.v, b.v)};
}
inline Ints shiftRight(Ints a, int bits)
{
    return {_mm_srl_epi32(a.v, _mm_cvtsi32_si128(bits))};
}
// The low 32 bits of each product (SSE2 has only the 32 x 32 -> 64 bit multiply of even lanes).
inline Ints operator*(Ints a, std::uint32_t factor)
{
    const __m128i f = _mm_set1_epi32(static_cast<int>(factor));
    const __m128i even = _mm_mul_epu32(a.v, f);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), f);
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}
// (int) floor(a) for values well inside the int range.
inline Ints floorToInt(Floats a)
{
    const __m128i truncated = _mm_cvttps_epi32(a.v);
    const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), a.v);
    return {_mm_add_epi32(truncated, _mm_castps_si128(above))};
}
// Exact for integers below 2^24, as every caller's are.
inline Floats toFloat(Ints a)
{
    return {_mm_cvtepi32_ps(a.v)};
}

// Eight unsigned 16-bit lanes; sums wrap modulo 2^16.
struct Halves
{
    __m128i v;
};
inline Halves splatHalves(std::uint16_t h)
{
    return {_mm_set1_epi16(static_cast<short>(h))};
}
inline Halves loadHalves(const std::uint16_t* p)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline Halves operator+(Halves a, Halves b)
{
    return {_mm_add_epi16(a.v, b.v)};
}
inline Halves shiftRight(Halves a, int bits)
{
    return {_mm_srl_epi16(a.v, _mm_cvtsi32_si128(bits))};
}
// The lanes of `low` then those of `high`, each limited to 0..255, as sixteen bytes.
inline void storeBytes(std::uint8_t* p, Halves low, Halves high)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(low.v, high.v));
}

#else

struct Floats
{
    float v[4];
};
struct Ints
{
    std::uint32_t v[4];
};
struct Mask
{
    bool v[4];
};

template <typename Result, typename Op> inline Result eachLane(Op op)
{
    Result r{};
    for (int i = 0; i < 4; ++i)
        r.v[i] = op(i);
    return r;
}

inline Floats splat(float f)
{
    return {{f, f, f, f}};
}
inline Floats load(const float* p)
{
    return {{p[0], p[1], p[2], p[3]}};
}
inline void store(float* p, Floats a)
{
    std::copy(a.v, a.v + 4, p);
}
inline Floats operator+(Floats a, Floats b)
{
    return eachLane<Floats>([&](int i) { return a.v[i] + b.v[i]; });
}
inline Floats operator-(Floats a, Floats b)
{
    return eachLane<Floats>([&](int i) { return a.v[i] - b.v[i]; });
}
inline Floats operator*(Floats a, Floats b)
{
    return eachLane<Floats>([&](int i) { return a.v[i] * b.v[i]; });
}
inline Floats operator/(Floats a, Floats b)
{
    return eachLane<Floats>([&](int i) { return a.v[i] / b.v[i]; });
}
inline Mask operator<(Floats a, Floats b)
{
    return eachLane<Mask>([&](int i) { return a.v[i] < b.v[i]; });
}
inline Mask operator&&(Mask a, Mask b)
{
    return eachLane<Mask>([&](int i) { return a.v[i] && b.v[i]; });
}
inline Mask operator||(Mask a, Mask b)
{
    return eachLane<Mask>([&](int i) { return a.v[i] || b.v[i]; });
}
inline Mask operator!(Mask a)
{
    return eachLane<Mask>([&](int i) { return !a.v[i]; });
}
inline bool any(Mask m)
{
    return m.v[0] || m.v[1] || m.v[2] || m.v[3];
}
inline bool all(Mask m)
{
    return m.v[0] && m.v[1] && m.v[2] && m.v[3];
}
inline Mask maskOf(const bool lanes[4])
{
    return {{lanes[0], lanes[1], lanes[2], lanes[3]}};
}
inline Floats select(Mask m, Floats a, Floats b)
{
    return eachLane<Floats>([&](int i) { return m.v[i] ? a.v[i] : b.v[i]; });
}
inline Floats squareRoot(Floats a)
{
    return eachLane<Floats>([&](int i) { return std::sqrt(a.v[i]); });
}
inline Ints splatInt(std::uint32_t i)
{
    return {{i, i, i, i}};
}
inline Ints operator+(Ints a, Ints b)
{
    return eachLane<Ints>([&](int i) { return a.v[i] + b.v[i]; });
}
inline Ints operator^(Ints a, Ints b)
{
    return eachLane<Ints>([&](int i) { return a.v[i] ^ b.v[i]; });
}
inline Ints operator&(Ints a, Ints b)
{
    return eachLane<Ints>([&](int i) { return a.v[i] & b.v[i]; });
}
inline Ints shiftRight(Ints a, int bits)
{
    return eachLane<Ints>([&](int i) { return a.v[i] >> bits; });
}
inline Ints operator*(Ints a, std::uint32_t factor)
{
    return eachLane<Ints>([&](int i) { return a.v[i] * factor; });
}
inline Ints floorToInt(Floats a)
{
    return eachLane<Ints>(
        [&](int i) { return static_cast<std::uint32_t>(static_cast<int>(std::floor(a.v[i]))); });
}
inline Floats toFloat(Ints a)
{
    return eachLane<Floats>([&](int i)
                            { return static_cast<float>(static_cast<std::int32_t>(a.v[i])); });
}

struct Halves
{
    std::uint16_t v[8];
};
template <typename Op> inline Halves eachHalf(Op op)
{
    Halves r{};
    for (int i = 0; i < 8; ++i)
        r.v[i] = static_cast<std::uint16_t>(op(i));
    return r;
}
inline Halves splatHalves(std::uint16_t h)
{
    return eachHalf([&](int) { return h; });
}
inline Halves loadHalves(const std::uint16_t* p)
{
    return eachHalf([&](int i) { return p[i]; });
}
inline Halves operator+(Halves a, Halves b)
{
    return eachHalf([&](int i) { return a.v[i] + b.v[i]; });
}
inline Halves shiftRight(Halves a, int bits)
{
    return eachHalf([&](int i) { return a.v[i] >> bits; });
}
inline void storeBytes(std::uint8_t* p, Halves low, Halves high)
{
    for (int i = 0; i < 8; ++i)
    {
        p[i] = static_cast<std::uint8_t>(std::min<int>(low.v[i], 255));
        p[8 + i] = static_cast<std::uint8_t>(std::min<int>(high.v[i], 255));
    }
}

#endif

inline Floats operator+(Floats a, float b)
{
    return a + splat(b);
}
inline Floats operator+(float a, Floats b)
{
    return splat(a) + b;
}
inline Floats operator-(Floats a, float b)
{
    return a - splat(b);
}
inline Floats operator-(float a, Floats b)
{
    return splat(a) - b;
}
inline Floats operator*(Floats a, float b)
{
    return a * splat(b);
}
inline Floats operator*(float a, Floats b)
{
    return splat(a) * b;
}
inline Floats operator/(Floats a, float b)
{
    return a / splat(b);
}
inline Mask operator<(Floats a, float b)
{
    return a < splat(b);
}
inline Mask operator<(float a, Floats b)
{
    return splat(a) < b;
}
inline Mask operator>(Floats a, float b)
{
    return splat(b) < a;
}
inline Ints operator+(Ints a, std::uint32_t b)
{
    return a + splatInt(b);
}

// std::clamp(a, 0, 1) and std::min(a, 1), lane by lane, down to the sign of a zero.
inline Floats clamp01(Floats a)
{
    return select(a < 0.0f, splat(0.0f), select(1.0f < a, splat(1.0f), a));
}
inline Floats minOne(Floats a)
{
    return select(1.0f < a, splat(1.0f), a);
}

// ---------------------------------------------------------------------------------------------
// One lane: the built-in types with the same operations.

inline bool any(bool m)
{
    return m;
}
inline bool all(bool m)
{
    return m;
}
inline float select(bool m, float a, float b)
{
    return m ? a : b;
}
inline float squareRoot(float a)
{
    return std::sqrt(a);
}
inline std::uint32_t shiftRight(std::uint32_t a, int bits)
{
    return a >> bits;
}
inline std::uint32_t floorToInt(float a)
{
    return static_cast<std::uint32_t>(static_cast<int>(std::floor(a)));
}
inline float toFloat(std::uint32_t a)
{
    return static_cast<float>(static_cast<std::int32_t>(a));
}
inline float clamp01(float a)
{
    return std::clamp(a, 0.0f, 1.0f);
}
inline float minOne(float a)
{
    return std::min(a, 1.0f);
}

// What generic code needs to name: the lane count, the integer and mask types that go with a
// float lane type, and values made from scalars.
template <typename F> struct LaneTraits;
template <> struct LaneTraits<float>
{
    static constexpr int width = 1;
    using Ints = std::uint32_t;
    using Mask = bool;
    static float splat(float f) { return f; }
    static std::uint32_t splatInt(std::uint32_t i) { return i; }
    static float load(const float* p) { return *p; }
    static bool maskOf(const bool* lanes) { return *lanes; }
    static void store(float* p, float a) { *p = a; }
};
template <> struct LaneTraits<Floats>
{
    static constexpr int width = 4;
    using Ints = artwork_lanes::Ints;
    using Mask = artwork_lanes::Mask;
    static Floats splat(float f) { return artwork_lanes::splat(f); }
    static Ints splatInt(std::uint32_t i) { return artwork_lanes::splatInt(i); }
    static Floats load(const float* p) { return artwork_lanes::load(p); }
    static Mask maskOf(const bool* lanes) { return artwork_lanes::maskOf(lanes); }
    static void store(float* p, Floats a) { artwork_lanes::store(p, a); }
};
} // namespace artwork_lanes
