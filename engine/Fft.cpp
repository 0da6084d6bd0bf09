// The vocoder's transform: radix-2 decimation in time on split arrays, and the real-signal
// transforms built on a half-size complex one.

#include "AlwaysInline.h"
#include "PhaseVocoder.h"
#include "Simd.h"

namespace morthwick
{

namespace
{
// One stage's butterflies for one block: a[j], b[j] -> a[j] + w[j] b[j], a[j] - w[j] b[j].
void butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br,
                 float* __restrict bi, const float* __restrict wr, const float* __restrict wi,
                 int half)
{
    for (int j = 0; j < half; ++j)
    {
        const float xr = br[j] * wr[j] - bi[j] * wi[j];
        const float xi = br[j] * wi[j] + bi[j] * wr[j];
        const float ur = ar[j], ui = ai[j];
        ar[j] = ur + xr;
        ai[j] = ui + xi;
        br[j] = ur - xr;
        bi[j] = ui - xi;
    }
}

// The first two stages on four points: their twiddles are 1 and -i, so no multiplications.
MORTHWICK_ALWAYS_INLINE void firstTwoStages(float* re, float* im)
{
    const float t0r = re[0] + re[1], t0i = im[0] + im[1];
    const float t1r = re[0] - re[1], t1i = im[0] - im[1];
    const float t2r = re[2] + re[3], t2i = im[2] + im[3];
    const float t3r = re[2] - re[3], t3i = im[2] - im[3];
    re[0] = t0r + t2r;
    im[0] = t0i + t2i;
    re[2] = t0r - t2r;
    im[2] = t0i - t2i;
    re[1] = t1r + t3i;
    im[1] = t1i - t3r;
    re[3] = t1r - t3i;
    im[3] = t1i + t3r;
}

// Transforms below 16 points, one pass per stage after the first two.
void transformSmall(float* re, float* im, const float* wr, const float* wi, int n)
{
    if (n < 2)
        return;
    if (n == 2)
    {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }
    for (int s = 0; s < n; s += 4)
        firstTwoStages(re + s, im + s);
    for (int half = 4; half < n; half *= 2)
        for (int s = 0; s < n; s += 2 * half)
            butterflies(re + s, im + s, re + s + half, im + s + half, wr + half, wi + half, half);
}

#if MORTHWICK_SSE2
MORTHWICK_ALWAYS_INLINE void butterfly(__m128& ar, __m128& ai, __m128& br, __m128& bi, __m128 wr,
                                       __m128 wi)
{
    const __m128 xr = _mm_sub_ps(_mm_mul_ps(br, wr), _mm_mul_ps(bi, wi));
    const __m128 xi = _mm_add_ps(_mm_mul_ps(br, wi), _mm_mul_ps(bi, wr));
    br = _mm_sub_ps(ar, xr);
    bi = _mm_sub_ps(ai, xi);
    ar = _mm_add_ps(ar, xr);
    ai = _mm_add_ps(ai, xi);
}
#endif

// Two consecutive stages on one block of four quarters of half points each: the stage of span
// half on the pairs (q0, q1) and (q2, q3), then the stage of span 2 half on (q0, q2) and
// (q1, q3), with each element loaded and stored once.
void twoStages(float* __restrict re, float* __restrict im, const float* __restrict w1r,
               const float* __restrict w1i, const float* __restrict w2r,
               const float* __restrict w2i, int half)
{
    float* __restrict r0 = re;
    float* __restrict r1 = re + half;
    float* __restrict r2 = re + 2 * half;
    float* __restrict r3 = re + 3 * half;
    float* __restrict i0 = im;
    float* __restrict i1 = im + half;
    float* __restrict i2 = im + 2 * half;
    float* __restrict i3 = im + 3 * half;
#if MORTHWICK_SSE2
    // half is a multiple of 4 here.
    for (int j = 0; j < half; j += 4)
    {
        __m128 a0r = _mm_loadu_ps(r0 + j), a0i = _mm_loadu_ps(i0 + j);
        __m128 a1r = _mm_loadu_ps(r1 + j), a1i = _mm_loadu_ps(i1 + j);
        __m128 a2r = _mm_loadu_ps(r2 + j), a2i = _mm_loadu_ps(i2 + j);
        __m128 a3r = _mm_loadu_ps(r3 + j), a3i = _mm_loadu_ps(i3 + j);
        const __m128 vr = _mm_loadu_ps(w1r + j), vi = _mm_loadu_ps(w1i + j);
        butterfly(a0r, a0i, a1r, a1i, vr, vi);
        butterfly(a2r, a2i, a3r, a3i, vr, vi);
        butterfly(a0r, a0i, a2r, a2i, _mm_loadu_ps(w2r + j), _mm_loadu_ps(w2i + j));
        butterfly(a1r, a1i, a3r, a3i, _mm_loadu_ps(w2r + half + j), _mm_loadu_ps(w2i + half + j));
        _mm_storeu_ps(r0 + j, a0r);
        _mm_storeu_ps(i0 + j, a0i);
        _mm_storeu_ps(r1 + j, a1r);
        _mm_storeu_ps(i1 + j, a1i);
        _mm_storeu_ps(r2 + j, a2r);
        _mm_storeu_ps(i2 + j, a2i);
        _mm_storeu_ps(r3 + j, a3r);
        _mm_storeu_ps(i3 + j, a3i);
    }
#else
    for (int j = 0; j < half; ++j)
    {
        const float a0r = r0[j], a0i = i0[j], a1r = r1[j], a1i = i1[j];
        const float a2r = r2[j], a2i = i2[j], a3r = r3[j], a3i = i3[j];
        const float vr = w1r[j], vi = w1i[j];
        // Span half.
        const float x1r = a1r * vr - a1i * vi, x1i = a1r * vi + a1i * vr;
        const float x3r = a3r * vr - a3i * vi, x3i = a3r * vi + a3i * vr;
        const float b0r = a0r + x1r, b0i = a0i + x1i, b1r = a0r - x1r, b1i = a0i - x1i;
        const float b2r = a2r + x3r, b2i = a2i + x3i, b3r = a2r - x3r, b3i = a2i - x3i;
        // Span 2 half.
        const float ur = w2r[j], ui = w2i[j];
        const float tr = w2r[j + half], ti = w2i[j + half];
        const float y2r = b2r * ur - b2i * ui, y2i = b2r * ui + b2i * ur;
        const float y3r = b3r * tr - b3i * ti, y3i = b3r * ti + b3i * tr;
        r0[j] = b0r + y2r;
        i0[j] = b0i + y2i;
        r2[j] = b0r - y2r;
        i2[j] = b0i - y2i;
        r1[j] = b1r + y3r;
        i1[j] = b1i + y3i;
        r3[j] = b1r - y3r;
        i3[j] = b1i - y3i;
    }
#endif
}

// Stages of span 1, 2, 4 and 8 on each block of 16 points, in registers. The first two run on
// four blocks of four side by side (transposed), the other two on the block in place. With
// transposedInput each block arrives transposed already (point 4a + b stored at 4b + a), which
// the real transforms arrange for free in their reordering.
template <bool transposedInput>
void firstFourStages(float* re, float* im, const float* wr, const float* wi, int n)
{
#if MORTHWICK_SSE2
    const __m128 w4r = _mm_loadu_ps(wr + 4), w4i = _mm_loadu_ps(wi + 4);
    const __m128 w8r = _mm_loadu_ps(wr + 8), w8i = _mm_loadu_ps(wi + 8);
    const __m128 w12r = _mm_loadu_ps(wr + 12), w12i = _mm_loadu_ps(wi + 12);
    for (int s = 0; s < n; s += 16)
    {
        __m128 r0 = _mm_loadu_ps(re + s), r1 = _mm_loadu_ps(re + s + 4);
        __m128 r2 = _mm_loadu_ps(re + s + 8), r3 = _mm_loadu_ps(re + s + 12);
        __m128 i0 = _mm_loadu_ps(im + s), i1 = _mm_loadu_ps(im + s + 4);
        __m128 i2 = _mm_loadu_ps(im + s + 8), i3 = _mm_loadu_ps(im + s + 12);
        if (!transposedInput)
        {
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        }
        const __m128 t0r = _mm_add_ps(r0, r1), t0i = _mm_add_ps(i0, i1);
        const __m128 t1r = _mm_sub_ps(r0, r1), t1i = _mm_sub_ps(i0, i1);
        const __m128 t2r = _mm_add_ps(r2, r3), t2i = _mm_add_ps(i2, i3);
        const __m128 t3r = _mm_sub_ps(r2, r3), t3i = _mm_sub_ps(i2, i3);
        r0 = _mm_add_ps(t0r, t2r);
        i0 = _mm_add_ps(t0i, t2i);
        r2 = _mm_sub_ps(t0r, t2r);
        i2 = _mm_sub_ps(t0i, t2i);
        r1 = _mm_add_ps(t1r, t3i);
        i1 = _mm_sub_ps(t1i, t3r);
        r3 = _mm_sub_ps(t1r, t3i);
        i3 = _mm_add_ps(t1i, t3r);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        butterfly(r0, i0, r1, i1, w4r, w4i);
        butterfly(r2, i2, r3, i3, w4r, w4i);
        butterfly(r0, i0, r2, i2, w8r, w8i);
        butterfly(r1, i1, r3, i3, w12r, w12i);
        _mm_storeu_ps(re + s, r0);
        _mm_storeu_ps(re + s + 4, r1);
        _mm_storeu_ps(re + s + 8, r2);
        _mm_storeu_ps(re + s + 12, r3);
        _mm_storeu_ps(im + s, i0);
        _mm_storeu_ps(im + s + 4, i1);
        _mm_storeu_ps(im + s + 8, i2);
        _mm_storeu_ps(im + s + 12, i3);
    }
#else
    for (int s = 0; s < n; s += 16)
    {
        if (transposedInput)
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                {
                    std::swap(re[s + 4 * a + b], re[s + 4 * b + a]);
                    std::swap(im[s + 4 * a + b], im[s + 4 * b + a]);
                }
        for (int q = 0; q < 16; q += 4)
            firstTwoStages(re + s + q, im + s + q);
        butterflies(re + s, im + s, re + s + 4, im + s + 4, wr + 4, wi + 4, 4);
        butterflies(re + s + 8, im + s + 8, re + s + 12, im + s + 12, wr + 4, wi + 4, 4);
        butterflies(re + s, im + s, re + s + 8, im + s + 8, wr + 8, wi + 8, 8);
    }
#endif
}

// X[k] = E[k] + W^k O[k] for k in [1, m), with E = (Z[k] + conj Z[m-k]) / 2 and
// O = (Z[k] - conj Z[m-k]) / 2i the spectra of the even and odd samples.
void joinHalves(const float* __restrict re, const float* __restrict im, const float* __restrict wr,
                const float* __restrict wi, float* __restrict outReal, float* __restrict outImag,
                int m)
{
    for (int k = 1; k < m; ++k)
    {
        const float ar = re[k], ai = im[k];
        const float br = re[m - k], bi = -im[m - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        outReal[k] = er + (wr[k] * orr - wi[k] * oi);
        outImag[k] = ei + (wr[k] * oi + wi[k] * orr);
    }
}

// Z[k] = (X[k] + conj X[m-k]) + i W^-k (X[k] - conj X[m-k]) for k in [1, m): the spectrum of
// (even samples) + i (odd samples), written with real and imaginary parts exchanged.
void splitHalves(const float* __restrict inReal, const float* __restrict inImag,
                 const float* __restrict wr, const float* __restrict wi,
                 float* __restrict swappedImag, float* __restrict swappedReal, int m)
{
    for (int k = 1; k < m; ++k)
    {
        const float ar = inReal[k], ai = inImag[k];
        const float br = inReal[m - k], bi = -inImag[m - k];
        const float sr = ar + br, si = ai + bi;
        const float dr = ar - br, di = ai - bi;
        const float tr = wr[k] * dr + wi[k] * di; // W^-k d
        const float ti = wr[k] * di - wi[k] * dr;
        swappedReal[k] = sr - ti;
        swappedImag[k] = si + tr;
    }
}

void splitHalvesOfReal(const float* __restrict inReal, const float* __restrict wr,
                       const float* __restrict wi, float* __restrict swappedImag,
                       float* __restrict swappedReal, int m)
{
    for (int k = 1; k < m; ++k)
    {
        const float ar = inReal[k];
        const float br = inReal[m - k];
        const float sr = ar + br;
        const float dr = ar - br;
        const float tr = wr[k] * dr;
        const float ti = -(wi[k] * dr);
        swappedReal[k] = sr - ti;
        swappedImag[k] = tr;
    }
}

void scatter(const float* __restrict from, const int32_t* __restrict order, float* __restrict to,
             int count)
{
    for (int i = 0; i < count; ++i)
        to[order[i]] = from[i];
}

// The stages after the first four: two to a pass, and a last single stage when their number is
// odd. The butterflies are the radix-2 ones, in the same order for each element, so the result
// does not depend on how the stages are grouped into passes.
void laterStages(float* re, float* im, const float* wr, const float* wi, int n)
{
    int half = 16;
    for (; 4 * half <= n; half *= 4)
        for (int s = 0; s < n; s += 4 * half)
            twoStages(re + s, im + s, wr + half, wi + half, wr + 2 * half, wi + 2 * half, half);
    if (half < n)
        butterflies(re, im, re + half, im + half, wr + half, wi + half, half);
}

// The whole transform of n points; transposedInput as for firstFourStages.
template <bool transposedInput>
void transformBlocks(float* re, float* im, const float* wr, const float* wi, int n)
{
    if (n < 16)
    {
        transformSmall(re, im, wr, wi, n);
        return;
    }
    firstFourStages<transposedInput>(re, im, wr, wi, n);
    laterStages(re, im, wr, wi, n);
}

} // namespace

void Fft::prepare(int newSize)
{
    size = newSize;
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    const size_t n = static_cast<size_t>(size);
    bitReverse.assign(n, 0);
    for (int i = 0; i < size; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                reversed |= 1 << (bits - 1 - b);
        bitReverse[static_cast<size_t>(i)] = reversed;
    }
    // Bit reversal on one bit fewer: the top bit of an index below size / 2 is 0.
    halfOrder.assign(n / 2, 0);
    for (size_t i = 0; i < n / 2; ++i)
    {
        const int32_t k = bitReverse[i] >> 1;
        halfOrder[i] = size / 2 < 16 ? k : (k & ~15) | ((k & 3) << 2) | ((k >> 2) & 3);
    }

    twiddles.assign(n / 2, {});
    for (int j = 0; j < size / 2; ++j)
    {
        const float theta = static_cast<float>(j) * (-6.2831855f) / static_cast<float>(size);
        twiddles[static_cast<size_t>(j)] = {std::cos(theta), std::sin(theta)};
    }
    stageCos.assign(n, 0.0f);
    stageSin.assign(n, 0.0f);
    for (int half = 1; half < size; half *= 2)
    {
        const int stride = size / (2 * half);
        for (int j = 0; j < half; ++j)
        {
            const std::complex<float> w = twiddles[static_cast<size_t>(stride * j)];
            stageCos[static_cast<size_t>(half + j)] = w.real();
            stageSin[static_cast<size_t>(half + j)] = w.imag();
        }
    }
    workReal.assign(n, 0.0f);
    workImag.assign(n, 0.0f);
}

void Fft::transformBitReversed(float* re, float* im, int n) const
{
    transformBlocks<false>(re, im, stageCos.data(), stageSin.data(), n);
}

void Fft::transformHalfOrder(float* re, float* im) const
{
    transformBlocks<true>(re, im, stageCos.data(), stageSin.data(), size / 2);
}

void Fft::perform(std::complex<float>* data, bool inverse)
{
    float* re = workReal.data();
    float* im = workImag.data();
    // The inverse is the forward transform with real and imaginary parts swapped on the way
    // in and out: swap(x) = i conj(x), and F(i conj(x)) = i conj(F^-1(x)).
    if (inverse)
    {
        for (int i = 0; i < size; ++i)
        {
            const int k = bitReverse[static_cast<size_t>(i)];
            re[k] = data[i].imag();
            im[k] = data[i].real();
        }
        transformBitReversed(re, im, size);
        for (int i = 0; i < size; ++i)
            data[i] = {im[i], re[i]};
    }
    else
    {
        for (int i = 0; i < size; ++i)
        {
            const int k = bitReverse[static_cast<size_t>(i)];
            re[k] = data[i].real();
            im[k] = data[i].imag();
        }
        transformBitReversed(re, im, size);
        for (int i = 0; i < size; ++i)
            data[i] = {re[i], im[i]};
    }
}

void Fft::forwardReal(const float* input, float* outReal, float* outImag)
{
    const int m = size / 2;
    float* __restrict re = workReal.data();
    float* __restrict im = workImag.data();
    // Even samples as real parts, odd samples as imaginary parts of a half-size signal.
    for (int i = 0; i < m; ++i)
    {
        const int k = halfOrder[static_cast<size_t>(i)];
        re[k] = input[2 * i];
        im[k] = input[2 * i + 1];
    }
    transformHalfOrder(re, im);
    // Split Z into the spectra of the even (E) and odd (O) samples and join them:
    // X[k] = E[k] + W^k O[k], with E = (Z[k] + conj Z[m-k]) / 2, O = (Z[k] - conj Z[m-k]) / 2i.
    outReal[0] = re[0] + im[0];
    outImag[0] = 0.0f;
    outReal[m] = re[0] - im[0];
    outImag[m] = 0.0f;
    joinHalves(re, im, stageCos.data() + m, stageSin.data() + m, outReal, outImag, m);
}

void Fft::inverseReal(const float* inReal, const float* inImag, float* output)
{
    const int m = size / 2;
    // Z[k], swapped, in natural order first (vectorisable), then scattered into the
    // transform's order.
    // output is scratch until the final interleave (it must not overlap the input).
    float* __restrict swappedReal = output;
    float* __restrict swappedImag = output + m;
    swappedReal[0] = inReal[0] + inReal[m]; // real part of Z[0] (imaginary parts taken as 0)
    swappedImag[0] = inReal[0] - inReal[m]; // imaginary part of Z[0]
    if (inImag != nullptr)
        splitHalves(inReal, inImag, stageCos.data() + m, stageSin.data() + m, swappedImag,
                    swappedReal, m);
    else
        splitHalvesOfReal(inReal, stageCos.data() + m, stageSin.data() + m, swappedImag,
                          swappedReal, m);
    float* __restrict re = workReal.data();
    float* __restrict im = workImag.data();
    // Exchanged on the way in: the forward transform of swap(Z) is swap of the inverse of Z.
    scatter(swappedImag, halfOrder.data(), re, m);
    scatter(swappedReal, halfOrder.data(), im, m);
    transformHalfOrder(re, im);
    for (int i = 0; i < m; ++i)
    {
        output[2 * i] = im[i];
        output[2 * i + 1] = re[i];
    }
}

} // namespace morthwick
