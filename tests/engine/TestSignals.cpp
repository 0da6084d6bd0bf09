/*
 * Builds test signals as float vectors, measures them, and drives a VoiceEngine block by block.
 * The signals are sines, band-limited sawtooths, seeded noise, impulses and constants. The
 * measures are RMS, peak, dB, autocorrelation pitch, FFT centroid, single-bin tone level,
 * cross-correlation delay and periodicity. The range-based measures pass end through resolveEnd,
 * while begin must already lie inside the signal. The engine helpers set parameters before prepare
 * and snap smoothers after it, so processing starts at the target values. runEngine processes a
 * copy of the inputs in place.
 */
#include "TestSignals.h"

#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace morthwick::test
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// A negative end means the whole signal, and a larger end is capped at the size; with 100 samples,
// -1 gives 100 and 150 gives 100.
int resolveEnd(const Signal& x, int end)
{
    return end < 0 ? static_cast<int>(x.size()) : std::min(end, static_cast<int>(x.size()));
}
} // namespace

// Phase is computed from the sample index, not accumulated, so rounding cannot build up. For
// example, at 1000 Hz and 48 kHz, sample 12 is a quarter cycle and equals amplitude.
Signal sine(double frequency, double sampleRate, int numSamples, float amplitude, double phase)
{
    Signal out(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(twoPi * frequency * i / sampleRate + phase));
    return out;
}

// Adds sin(k·ω·i)/k for each harmonic k whose frequency lies strictly below the limit, then
// divides by the measured peak so the largest sample equals amplitude. For example, 1000 Hz at 48
// kHz with the default limit of 21600 Hz uses k = 1..21.
Signal sawtooth(double frequency, double sampleRate, int numSamples, float amplitude,
                double maxHarmonicHz)
{
    const double limit = maxHarmonicHz > 0.0 ? maxHarmonicHz : sampleRate * 0.45;
    std::vector<double> acc(static_cast<size_t>(numSamples), 0.0);
    // When frequency already reaches the limit, no harmonic is added and the output stays silent.
    for (int k = 1; k * frequency < limit; ++k)
        for (int i = 0; i < numSamples; ++i)
            acc[static_cast<size_t>(i)] += std::sin(twoPi * k * frequency * i / sampleRate) / k;
    // Starting at 1e-12 rather than 0 keeps the division finite for a silent sum.
    double maxAbs = 1e-12;
    for (double v : acc)
        maxAbs = std::max(maxAbs, std::fabs(v));
    Signal out(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t>(i)] =
            static_cast<float>(acc[static_cast<size_t>(i)] / maxAbs * amplitude);
    return out;
}

Signal whiteNoise(int numSamples, float amplitude, uint32_t seed)
{
    // A xorshift state of zero would only ever produce zeros, so seed 0 is replaced by 1.
    XorShift32 generator{seed == 0 ? 1u : seed};
    Signal out(static_cast<size_t>(numSamples));
    for (auto& s : out)
        s = amplitude * generator.nextBipolar();
    return out;
}

Signal impulse(int numSamples, int position, float amplitude)
{
    Signal out(static_cast<size_t>(numSamples), 0.0f);
    // A position outside [0, numSamples), negative included, leaves the signal all zero.
    if (position >= 0 && position < numSamples)
        out[static_cast<size_t>(position)] = amplitude;
    return out;
}

Signal constant(int numSamples, float value)
{
    return Signal(static_cast<size_t>(numSamples), value);
}

Signal silence(int numSamples)
{
    return constant(numSamples, 0.0f);
}

double rms(const Signal& x, int begin, int end)
{
    end = resolveEnd(x, end);
    // An empty or reversed range returns 0 instead of dividing by zero; a sine of amplitude 0.5
    // over whole cycles gives about 0.354.
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return std::sqrt(sum / (end - begin));
}

double peak(const Signal& x, int begin, int end)
{
    end = resolveEnd(x, end);
    // An empty range gives 0.
    double p = 0.0;
    for (int i = begin; i < end; ++i)
        p = std::max(p, static_cast<double>(std::fabs(x[static_cast<size_t>(i)])));
    return p;
}

double toDb(double linear)
{
    // The floor turns zero or negative input into -600 dB instead of -inf or NaN; 0.5 gives about
    // -6.02 dB.
    return 20.0 * std::log10(std::max(linear, 1e-30));
}

// Divides the dot product of the range and its lag-shifted copy by the root of both windows'
// energies, so the result lies in [-1, 1] whatever the level. Only pairs with i + lag < end count,
// so longer lags use fewer samples, and silence gives 0 through the floor.
static double normalisedAutocorrelation(const Signal& x, int begin, int end, int lag)
{
    double num = 0.0, e0 = 0.0, e1 = 0.0;
    for (int i = begin; i + lag < end; ++i)
    {
        const double a = x[static_cast<size_t>(i)];
        const double b = x[static_cast<size_t>(i + lag)];
        num += a * b;
        e0 += a * a;
        e1 += b * b;
    }
    return num / std::sqrt(std::max(e0 * e1, 1e-30));
}

// Scores every lag in the search range plus one neighbour on each side, picks the first local peak
// within 90 % of the best, and refines it with a parabola. It returns sampleRate over the
// fractional lag.
double fundamentalHz(const Signal& x, double sampleRate, int begin, int end, double minHz,
                     double maxHz)
{
    end = resolveEnd(x, end);
    // The clamp to 2 keeps minLag - 1 a valid index; at 48 kHz the defaults give lags 32 to 1200.
    const int minLag = std::max(2, static_cast<int>(sampleRate / maxHz));
    const int maxLag = static_cast<int>(sampleRate / minHz);
    // Sized to maxLag + 2 so the right neighbour at maxLag + 1 fits.
    std::vector<double> r(static_cast<size_t>(maxLag + 2), 0.0);
    double best = -1.0;
    // The two outer lags are scored for the peak test and the parabola but never raise best.
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        r[static_cast<size_t>(lag)] = normalisedAutocorrelation(x, begin, end, lag);
        if (lag >= minLag && lag <= maxLag)
            best = std::max(best, r[static_cast<size_t>(lag)]);
    }
    // The first lag that comes close to the best one avoids octave errors from sub-multiples.
    int chosen = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double v = r[static_cast<size_t>(lag)];
        // For a 200 Hz tone at 48 kHz, lag 240 is taken before 480 even when 480 scores a little
        // higher; if no lag passes, chosen stays minLag.
        if (v >= 0.9 * best && v >= r[static_cast<size_t>(lag - 1)] &&
            v >= r[static_cast<size_t>(lag + 1)])
        {
            chosen = lag;
            break;
        }
    }
    const double a = r[static_cast<size_t>(chosen - 1)];
    const double b = r[static_cast<size_t>(chosen)];
    const double c = r[static_cast<size_t>(chosen + 1)];
    const double denom = a - 2.0 * b + c;
    // Vertex of the parabola through the three scores, and zero when the curvature is flat. For
    // a=0.8, b=1, c=0.9 the offset is about 0.167, so lag 240 becomes about 199.86 Hz.
    const double offset = std::fabs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / (chosen + offset);
}

// Hann-windows length samples into a zero-padded power-of-two buffer and transforms it in place.
// It returns the magnitude-weighted mean of the bin frequencies k·sampleRate/n for k = 1..n/2,
// with DC left out.
double spectralCentroidHz(const Signal& x, double sampleRate, int begin, int length)
{
    int n = 1;
    // The smallest power of two at or above length, so 1000 becomes 1024 and the tail stays zero.
    while (n < length)
        n *= 2;
    std::vector<std::complex<double>> data(static_cast<size_t>(n));
    // Stops at the end of the signal; the entries not filled stay zero.
    for (int i = 0; i < length && begin + i < static_cast<int>(x.size()); ++i)
    {
        // The window spans length, not the padded n.
        const double w = 0.5 - 0.5 * std::cos(twoPi * i / length);
        data[static_cast<size_t>(i)] = x[static_cast<size_t>(begin + i)] * w;
    }
    // Plain recursive-free DFT via radix-2 iterations.
    for (int i = 1, j = 0; i < n; ++i)
    {
        // j tracks the bit-reversed index of i, so the butterflies below find each input in place.
        // The swap happens only when i < j, so each pair is exchanged once.
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[static_cast<size_t>(i)], data[static_cast<size_t>(j)]);
    }
    for (int len = 2; len <= n; len <<= 1)
    {
        // Each pass merges transforms of size len/2 into size len; w steps through the powers of
        // this twiddle.
        const std::complex<double> wl = std::polar(1.0, -twoPi / len);
        for (int i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (int k = 0; k < len / 2; ++k)
            {
                const auto u = data[static_cast<size_t>(i + k)];
                const auto v = data[static_cast<size_t>(i + k + len / 2)] * w;
                data[static_cast<size_t>(i + k)] = u + v;
                data[static_cast<size_t>(i + k + len / 2)] = u - v;
                w *= wl;
            }
        }
    }
    double num = 0.0, den = 0.0;
    for (int k = 1; k <= n / 2; ++k)
    {
        const double m = std::abs(data[static_cast<size_t>(k)]);
        num += m * k * sampleRate / n;
        den += m;
    }
    // An all-zero frame returns 0.
    return den > 0.0 ? num / den : 0.0;
}

// Correlates the Hann-windowed range with a complex exponential at any frequency, not only bin
// centres. The sum is doubled and divided by the window sum, so a sine of amplitude A spanning
// many cycles reads about A.
double toneAmplitude(const Signal& x, double frequency, double sampleRate, int begin, int length)
{
    std::complex<double> acc = 0.0;
    double windowSum = 0.0;
    for (int i = 0; i < length && begin + i < static_cast<int>(x.size()); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(twoPi * i / length);
        acc += x[static_cast<size_t>(begin + i)] * w *
               std::polar(1.0, -twoPi * frequency * i / sampleRate);
        windowSum += w;
    }
    // For an empty range, the floor makes the result 0.
    return 2.0 * std::abs(acc) / std::max(windowSum, 1e-12);
}

// Keeps the lag with the largest raw, unnormalised dot product of x[i] and y[i+lag]. A tie keeps
// the smaller lag, because only a strictly larger sum replaces best.
int delayByCrossCorrelation(const Signal& x, const Signal& y, int maxLag)
{
    int bestLag = 0;
    double best = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t>(lag) < y.size() && i < x.size(); ++i)
            sum += static_cast<double>(x[i]) * y[i + static_cast<size_t>(lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

double periodicity(const Signal& x, int begin, int end, int minLag, int maxLag)
{
    end = resolveEnd(x, end);
    double best = -1.0;
    // Returns -1 when minLag exceeds maxLag.
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, normalisedAutocorrelation(x, begin, end, lag));
    return best;
}

Signal spokenPhrase()
{
    return morthwick::test::readWav16FirstChannel(MORTHWICK_FIXTURES_DIR "/spoken-phrase-48k.wav");
}

bool allFinite(const Signal& x)
{
    // An empty signal counts as finite.
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

StereoSignal runEngine(VoiceEngine& engine, const Signal& left, const Signal& right,
                       const std::function<int()>& nextBlockSize)
{
    // The output starts as copies of the inputs and is processed in place; right must be at least
    // as long as left, whose size sets the length.
    StereoSignal out{left, right};
    const int total = static_cast<int>(out.left.size());
    int pos = 0;
    while (pos < total)
    {
        // Clamps each requested size to at least 1 and at most the samples left, so the callback
        // may return 0 or too much.
        const int n = std::min(std::max(nextBlockSize(), 1), total - pos);
        engine.process(out.left.data() + pos, out.right.data() + pos, n);
        pos += n;
    }
    return out;
}

StereoSignal runEngine(VoiceEngine& engine, const Signal& left, const Signal& right, int blockSize)
{
    return runEngine(engine, left, right, [blockSize] { return blockSize; });
}

void prepareEngine(VoiceEngine& engine, double sampleRate,
                   std::initializer_list<ParameterSetting> settings)
{
    for (const auto& s : settings)
        engine.setParameter(s.id, s.value);
    // Parameters are set before prepare and smoothers are snapped after it, so the first sample
    // already uses the settings.
    engine.prepare(sampleRate, 512);
    engine.snapSmoothers();
}

std::unique_ptr<VoiceEngine> makeEngine(double sampleRate,
                                        std::initializer_list<ParameterSetting> settings)
{
    auto engine = std::make_unique<VoiceEngine>();
    prepareEngine(*engine, sampleRate, settings);
    return engine;
}

std::unique_ptr<VoiceEngine> makeStageEngine(double sampleRate,
                                             std::initializer_list<ParameterSetting> settings)
{
    auto engine = makeEngine(sampleRate, settings);
    engine->beginStageBlocks();
    return engine;
}

StereoSignal renderSilence(double sampleRate, const std::vector<ParameterSetting>& settings,
                           int extraSamples, int blockSize)
{
    VoiceEngine engine;
    // mix is set first so an entry in settings can override it. The length is three latencies plus
    // extraSamples, so latency 1000 with 500 extra gives 3500.
    engine.setParameter("mix", 1.0f);
    for (const auto& p : settings)
        engine.setParameter(p.id, p.value);
    engine.prepare(sampleRate, 512);
    engine.snapSmoothers();
    const Signal in = silence(3 * engine.latencySamples() + extraSamples);
    return runEngine(engine, in, in, blockSize);
}

} // namespace morthwick::test
