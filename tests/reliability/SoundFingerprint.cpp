/*
 * Turns a factory program's sound into a fingerprint that can be compared and stored as text.
 * renderFingerprint plays the speech fixture plus a silent tail through a fresh processor in fixed
 * blocks, then sums up both output channels two ways: as 50 ms RMS levels and as mean band
 * energies taken from an FFT. toText and fromText write and read a format with one key per line,
 * and fromText rejects files whose band edges differ from bandEdgesHz. compareFingerprints checks
 * each series against dB tolerances, with a looser rule for quiet values, and returns readable
 * differences, empty when they match. writeFingerprints renders each program the processor reports
 * and writes its file.
 */
#include "SoundFingerprint.h"

#include "ProcessorHarness.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace morthwick::test
{
namespace
{
constexpr double renderRate = 48000.0;
constexpr int renderBlock = 512;
// At the render rate this adds 1.2 × 48000 = 57600 silent samples after the phrase.
constexpr double tailSeconds = 1.2; // lets delays and reverbs ring out
// 2400 samples at 48000 Hz are 0.05 s.
constexpr int frameLength = 2400;   // 50 ms
// Must be a power of two for fft; bins are then 48000 / 4096 ≈ 11.7 Hz apart.
constexpr int spectrumSize = 4096;
// Silence and very faint output all clamp to this level, so two silent frames compare as exactly
// equal.
constexpr float floorDb = -120.0f;

// Level tolerances. Below the quiet threshold a frame may wander more, but may not become
// loud; the bands carry the overall colour and must match more closely.
constexpr float frameToleranceDb = 1.5f;
constexpr float quietFrameDb = -50.0f;
constexpr float quietFrameLimitDb = -40.0f;
constexpr float bandToleranceDb = 1.0f;
constexpr float quietBandDb = -80.0f;
constexpr float quietBandLimitDb = -70.0f;

// Converts power, not amplitude, so it uses 10·log10; a power of 0.01 gives -20 dB, while zero
// power and anything under -120 dB give floorDb.
float toDb(double power)
{
    return power > 0.0 ? std::max(floorDb, float(10.0 * std::log10(power))) : floorDb;
}

// In-place radix-2 transform; data.size() must be a power of two. The first loop is the
// bit-reversal permutation, with j kept as i bit-reversed; for n = 8, index 1 swaps with 4 and 3
// with 6.
void fft(std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Butterflies over block lengths 2, 4, … n; step is e^(-2πi/length), the forward-transform
    // twiddle, and w walks through its powers.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / double(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto a = data[start + k];
                const auto b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

// Mean power per band over Hann-windowed frames with half overlap, both channels summed.
std::vector<float> bandEnergies(const std::vector<float>& left, const std::vector<float>& right)
{
    // The nine edges give eight bands.
    const auto& edges = bandEdgesHz();
    std::vector<double> power(edges.size() - 1, 0.0);
    std::vector<double> window(spectrumSize);
    // Periodic Hann window: it divides by spectrumSize, not spectrumSize - 1.
    for (int i = 0; i < spectrumSize; ++i)
        window[size_t(i)] =
            0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / spectrumSize);

    int frames = 0;
    std::vector<std::complex<double>> spectrum(spectrumSize);
    // Frames step by 2048 samples and only whole 4096-sample frames count, so a render shorter
    // than 4096 leaves frames at 0. The bound uses left alone, so right must be at least as long.
    for (size_t start = 0; start + spectrumSize <= left.size(); start += spectrumSize / 2, ++frames)
        for (const auto* channel : {&left, &right})
        {
            for (int i = 0; i < spectrumSize; ++i)
                spectrum[size_t(i)] = (*channel)[start + size_t(i)] * window[size_t(i)];
            fft(spectrum);
            // Skips the DC bin and stops below Nyquist; bin 1 at about 11.7 Hz falls in the first
            // band.
            for (int bin = 1; bin < spectrumSize / 2; ++bin)
            {
                const double hz = bin * renderRate / spectrumSize;
                // Bands are half-open, so each bin adds to at most one band.
                for (size_t b = 0; b + 1 < edges.size(); ++b)
                    if (hz >= edges[b] && hz < edges[b + 1])
                        power[b] += std::norm(spectrum[size_t(bin)]);
            }
        }

    // Scaled so that a full-scale sine in both channels reads about 0 dB.
    const double scale = frames > 0 ? 1.0 / (frames * 2.0 * std::pow(spectrumSize / 4.0, 2)) : 0.0;
    // With no whole frame, the scale is 0 and every band reads floorDb.
    std::vector<float> result;
    for (double p : power)
        result.push_back(toDb(p * scale));
    return result;
}

std::vector<float> frameLevels(const std::vector<float>& samples)
{
    std::vector<float> levels;
    // Frames do not overlap and a partial last frame is dropped; 100000 samples give 41 frames.
    for (size_t start = 0; start + frameLength <= samples.size(); start += frameLength)
    {
        const double r = rms(samples.data() + start, frameLength);
        // Squaring the RMS gives mean power back, so the level is 20·log10 of the RMS.
        levels.push_back(toDb(r * r));
    }
    return levels;
}

void compareSeries(const char* what, const std::vector<float>& reference,
                   const std::vector<float>& fresh, float tolerance, float quiet, float quietLimit,
                   std::vector<std::string>& differences)
{
    // A length mismatch is one difference, and no values are compared.
    if (reference.size() != fresh.size())
    {
        differences.push_back(std::string(what) + ": " + std::to_string(fresh.size()) +
                              " values, reference has " + std::to_string(reference.size()));
        return;
    }
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const float a = reference[i], b = fresh[i];
        // A pair where both values are under the quiet threshold is not held to the dB tolerance:
        // frames at -90 and -60 dB pass, but -60 and -45 dB are checked against the 1.5 dB
        // tolerance and fail.
        const bool bothQuiet = std::max(a, b) < quiet;
        const bool ok = bothQuiet ? std::max(a, b) < quietLimit : std::abs(a - b) <= tolerance;
        if (!ok)
        {
            std::ostringstream out;
            out << std::fixed << std::setprecision(1) << what << " " << i << ": " << b
                << " dB, reference " << a << " dB";
            differences.push_back(out.str());
        }
    }
}

void writeSeries(std::ostringstream& out, const char* name, const std::vector<float>& values)
{
    out << name;
    for (float v : values)
        out << ' ' << std::fixed << std::setprecision(2) << v;
    out << '\n';
}

bool readSeries(std::istringstream& line, std::vector<float>& values)
{
    values.clear();
    float v;
    // Stops at line end or at the first token that is not a number; fromText ignores the returned
    // flag.
    while (line >> v)
        values.push_back(v);
    return !values.empty();
}
} // namespace

const std::vector<float>& bandEdgesHz()
{
    // Eight bands up to 24000 Hz, Nyquist at 48 kHz. These edges are written into each file and
    // checked by fromText, so changing them makes every reference file fail to load until it is
    // written again.
    static const std::vector<float> edges{0.0f,    150.0f,  400.0f,   1000.0f, 2000.0f,
                                          4000.0f, 8000.0f, 14000.0f, 24000.0f};
    return edges;
}

std::string fingerprintFileName(int program)
{
    char name[32];
    // Zero-padded to two digits: program 7 becomes program-07.txt.
    std::snprintf(name, sizeof(name), "program-%02d.txt", program);
    return name;
}

SoundFingerprint renderFingerprint(int program,
                                   const std::vector<std::pair<const char*, float>>& tweaks)
{
    SoundFingerprint result;
    result.program = program;
    // If the fixture cannot be read, the result has empty series, which fromText and
    // writeFingerprints treat as failure.
    const auto speech = loadSpeechFixture();
    if (speech.empty())
        return result;

    MorthwickProcessor processor;
    // The program is chosen first, so the tweaks override its values instead of being replaced by
    // them.
    processor.setCurrentProgram(program);
    for (const auto& [id, value] : tweaks)
        setPlainValue(processor, id, value);
    if (!prepareAsHost(processor, Layout::stereoToStereo, renderRate, renderBlock))
        return result;

    // A 3 s phrase gives 144000 + 57600 = 201600 samples.
    const size_t total = speech.size() + size_t(tailSeconds * renderRate);
    std::vector<float> left(total), right(total);
    juce::AudioBuffer<float> buffer(2, renderBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < total; start += renderBlock)
    {
        // The last block may be short: 201600 samples are 393 full blocks plus 384.
        const int n = int(std::min<size_t>(renderBlock, total - start));
        // Shrinking for a short block reuses the allocation instead of reallocating.
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            // The mono phrase feeds both inputs; past its end the input is silence.
            const float x = start + size_t(i) < speech.size() ? speech[start + size_t(i)] : 0.0f;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        // processBlock replaces the input in buffer, so the output is copied out after each block.
        processor.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), n, left.begin() + long(start));
        std::copy_n(buffer.getReadPointer(1), n, right.begin() + long(start));
    }

    result.rmsLeftDb = frameLevels(left);
    result.rmsRightDb = frameLevels(right);
    result.bandDb = bandEnergies(left, right);
    return result;
}

std::string toText(const SoundFingerprint& fingerprint, const std::string& programName)
{
    std::ostringstream out;
    // Every header line starts with '#', which fromText skips.
    out << "# Sound fingerprint of factory program " << fingerprint.program << " \"" << programName
        << "\": the spoken phrase (tests/fixtures/spoken-phrase-48k.wav) and " << tailSeconds
        << " s of silence through the processor at 48 kHz stereo in " << renderBlock
        << "-sample blocks.\n"
        << "# rmsLeft/rmsRight: level in dB per 50 ms frame; bands: energy in dB between the "
           "bandEdges (Hz).\n"
        << "# Made by scripts/make-fingerprints.sh; regenerate only for an intended change of "
           "sound.\n";
    out << "program " << fingerprint.program << '\n';
    writeSeries(out, "rmsLeft", fingerprint.rmsLeftDb);
    writeSeries(out, "rmsRight", fingerprint.rmsRightDb);
    writeSeries(out, "bandEdges", bandEdgesHz());
    writeSeries(out, "bands", fingerprint.bandDb);
    return out.str();
}

bool fromText(const std::string& text, SoundFingerprint& fingerprint)
{
    std::istringstream lines(text);
    std::string lineText;
    std::vector<float> edges;
    while (std::getline(lines, lineText))
    {
        // Blank and '#' lines are skipped, and unknown keys fall through the chain below without
        // effect.
        if (lineText.empty() || lineText[0] == '#')
            continue;
        std::istringstream line(lineText);
        std::string key;
        line >> key;
        if (key == "program")
            line >> fingerprint.program;
        else if (key == "rmsLeft")
            readSeries(line, fingerprint.rmsLeftDb);
        else if (key == "rmsRight")
            readSeries(line, fingerprint.rmsRightDb);
        else if (key == "bandEdges")
            readSeries(line, edges);
        else if (key == "bands")
            readSeries(line, fingerprint.bandDb);
    }
    // Needs a non-negative program, non-empty left and band series, and edges exactly equal to the
    // current ones; rmsRightDb may be empty.
    return fingerprint.program >= 0 && !fingerprint.rmsLeftDb.empty() &&
           !fingerprint.bandDb.empty() && edges == bandEdgesHz();
}

std::vector<std::string> compareFingerprints(const SoundFingerprint& reference,
                                             const SoundFingerprint& fresh)
{
    std::vector<std::string> differences;
    // Differences accumulate in order: left frames, right frames, then bands.
    compareSeries("left frame", reference.rmsLeftDb, fresh.rmsLeftDb, frameToleranceDb,
                  quietFrameDb, quietFrameLimitDb, differences);
    compareSeries("right frame", reference.rmsRightDb, fresh.rmsRightDb, frameToleranceDb,
                  quietFrameDb, quietFrameLimitDb, differences);
    compareSeries("band", reference.bandDb, fresh.bandDb, bandToleranceDb, quietBandDb,
                  quietBandLimitDb, differences);
    return differences;
}

int writeFingerprints(const char* folderPath)
{
    // A relative path resolves against the working directory; createDirectory also succeeds when
    // the folder already exists.
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(folderPath));
    if (!folder.createDirectory().wasOk())
    {
        std::fprintf(stderr, "cannot create %s\n", folderPath);
        return 1;
    }
    // This processor supplies only the program count and names; each render builds its own.
    MorthwickProcessor names;
    for (int program = 0; program < names.getNumPrograms(); ++program)
    {
        const auto fingerprint = renderFingerprint(program);
        // An empty series means the fixture was unreadable or the layout was refused.
        if (fingerprint.rmsLeftDb.empty())
        {
            std::fprintf(stderr, "rendering program %d failed (is the speech fixture there?)\n",
                         program);
            return 1;
        }
        const auto file = folder.getChildFile(fingerprintFileName(program));
        // Written without a byte-order mark, not as UTF-16, with "\n" line endings.
        if (!file.replaceWithText(toText(fingerprint, names.getProgramName(program).toStdString()),
                                  false, false, "\n"))
            return 1;
        // Prints each path written to standard output.
        std::printf("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}
} // namespace morthwick::test
