// The vocoder's transform: radix-2 decimation in time on split arrays, and the real-signal
// transforms built on a half-size complex one.

#include "PhaseVocoder.h"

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
    halfBitReverse.assign(n / 2, 0);
    for (size_t i = 0; i < n / 2; ++i)
        halfBitReverse[i] = bitReverse[i] >> 1;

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
    // The first two stages together: their twiddles are 1 and -i, so no multiplications.
    for (int s = 0; s < n; s += 4)
    {
        const float t0r = re[s] + re[s + 1], t0i = im[s] + im[s + 1];
        const float t1r = re[s] - re[s + 1], t1i = im[s] - im[s + 1];
        const float t2r = re[s + 2] + re[s + 3], t2i = im[s + 2] + im[s + 3];
        const float t3r = re[s + 2] - re[s + 3], t3i = im[s + 2] - im[s + 3];
        re[s] = t0r + t2r;
        im[s] = t0i + t2i;
        re[s + 2] = t0r - t2r;
        im[s + 2] = t0i - t2i;
        re[s + 1] = t1r + t3i;
        im[s + 1] = t1i - t3r;
        re[s + 3] = t1r - t3i;
        im[s + 3] = t1i + t3r;
    }
    for (int half = 4; half < n; half *= 2)
        for (int s = 0; s < n; s += 2 * half)
            butterflies(re + s, im + s, re + s + half, im + s + half, stageCos.data() + half,
                        stageSin.data() + half, half);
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
        const int k = halfBitReverse[static_cast<size_t>(i)];
        re[k] = input[2 * i];
        im[k] = input[2 * i + 1];
    }
    transformBitReversed(re, im, m);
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
    // Z[k], swapped, in natural order first (vectorisable), then scattered into bit-reversed
    // order for the transform.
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
    scatter(swappedImag, halfBitReverse.data(), re, m);
    scatter(swappedReal, halfBitReverse.data(), im, m);
    transformBitReversed(re, im, m);
    for (int i = 0; i < m; ++i)
    {
        output[2 * i] = im[i];
        output[2 * i + 1] = re[i];
    }
}

} // namespace morthwick
