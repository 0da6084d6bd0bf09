/*
 * Helpers for the reliability tests, which drive a MorthwickProcessor as a host would and inspect
 * what it holds and produces. TemporaryHome redirects HOME and XDG_CONFIG_HOME to a fresh
 * temporary folder and puts the earlier values back in its destructor, so it must outlive anything
 * that reads them. prepareAsHost sets the bus layout first, then the rate and block size, and only
 * then calls prepareToPlay. The parameter helpers go through parameterState in plain units.
 * ProcessorSnapshot captures the plain values, program, preset name and change counter, so two
 * moments can be compared bit for bit and the differences described. peakOrInfinity and rms
 * measure rendered audio.
 */
#include "ProcessorHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

namespace morthwick::test
{
namespace
{
// Whether the variable exists is kept apart from its text, so a variable that was unset is unset
// again later rather than left empty.
void remember(const char* name, std::string& value, bool& present)
{
    const char* current = std::getenv(name);
    present = current != nullptr;
    if (present)
        value = current;
}

void restore(const char* name, const std::string& value, bool present)
{
    if (present)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

TemporaryHome::TemporaryHome()
{
    // The process id keeps test programs that run at the same time apart.
    static std::atomic<int> counter{0};
    // The counter separates several objects in one process: the second one made in process 4242
    // uses morthwick-reliability-4242-1.
    home = juce::File::getSpecialLocation(juce::File::tempDirectory)
               .getChildFile("morthwick-reliability-" + juce::String(int(getpid())) + "-" +
                             juce::String(counter++));
    // Clears anything left by an earlier process that had the same id, so each object starts with
    // an empty folder.
    home.deleteRecursively();
    home.createDirectory();
    // Saved before the setenv calls below overwrite them.
    remember("HOME", savedHome, hadHome);
    remember("XDG_CONFIG_HOME", savedConfigHome, hadConfigHome);
    // JUCE on Linux takes the application-data folder from HOME (~/.config).
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    // Also set explicitly, so a value inherited from the caller cannot send lookups outside the
    // new folder.
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    restore("HOME", savedHome, hadHome);
    restore("XDG_CONFIG_HOME", savedConfigHome, hadConfigHome);
    home.deleteRecursively();
}

std::vector<juce::RangedAudioParameter*> rangedParameters(MorthwickProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    // Keeps only RangedAudioParameter objects, since only they have a range to convert through.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            result.push_back(ranged);
    return result;
}

float randomLegalValue(const juce::RangedAudioParameter& parameter, std::mt19937& random)
{
    // Draws from [0, 1), and the trip to plain units and back snaps the value to a legal one; for
    // a three-choice parameter, 0.4 becomes plain 0.8, snaps to 1 and returns as 0.5.
    const float normalised = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    return parameter.convertTo0to1(parameter.convertFrom0to1(normalised));
}

void setPlainValue(MorthwickProcessor& processor, const juce::String& id, float value)
{
    // An unknown id is ignored. The plain value is converted to normalised first, because
    // setValueNotifyingHost takes a normalised value.
    if (auto* parameter = processor.parameterState.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float plainValue(MorthwickProcessor& processor, const juce::String& id)
{
    // No null check here, unlike setPlainValue, so the id must exist.
    return processor.parameterState.getRawParameterValue(id)->load();
}

const char* layoutName(Layout layout)
{
    switch (layout)
    {
    case Layout::stereoToStereo:
        return "stereo->stereo";
    case Layout::monoToMono:
        return "mono->mono";
    case Layout::monoToStereo:
        return "mono->stereo";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

int inputChannels(Layout layout)
{
    // Mono->stereo takes one input channel and gives two output channels.
    return layout == Layout::stereoToStereo ? 2 : 1;
}

int outputChannels(Layout layout)
{
    return layout == Layout::monoToMono ? 1 : 2;
}

bool prepareAsHost(MorthwickProcessor& processor, Layout layout, double sampleRate, int maxBlock)
{
    const auto set = [](int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(set(inputChannels(layout)));
    buses.outputBuses.add(set(outputChannels(layout)));
    // Returns before preparing, so prepareToPlay never runs with a rejected layout.
    if (!processor.setBusesLayout(buses))
        return false;
    processor.setRateAndBufferSizeDetails(sampleRate, maxBlock);
    processor.prepareToPlay(sampleRate, maxBlock);
    return true;
}

std::vector<float> loadSpeechFixture()
{
    const juce::File file(juce::String(MORTHWICK_FIXTURES_DIR) + "/spoken-phrase-48k.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> buffer(1, int(reader->lengthInSamples));
    // Reads into one channel, taking only the file's left channel.
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return {buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples()};
}

ProcessorSnapshot::ProcessorSnapshot(MorthwickProcessor& processor)
    : program(processor.getCurrentProgram()), presetName(processor.getCurrentPresetName()),
      changeCount(processor.changeCounter.load())
{
    // Stores plain values from getRawParameterValue, not the normalised getValue.
    for (auto* parameter : rangedParameters(processor))
        values[parameter->getParameterID()] =
            processor.parameterState.getRawParameterValue(parameter->getParameterID())->load();
}

bool ProcessorSnapshot::operator==(const ProcessorSnapshot& other) const
{
    // Compared bit for bit, so a NaN that crept in counts as a change.
    for (const auto& [id, value] : values)
    {
        const auto found = other.values.find(id);
        // memcmp compares bit patterns, so 0.0 and -0.0 differ and two identical NaNs count as
        // equal.
        if (found == other.values.end() || std::memcmp(&found->second, &value, sizeof(float)) != 0)
            return false;
    }
    // The size check catches ids present only in other, which the loop above never visits.
    return values.size() == other.values.size() && program == other.program &&
           presetName == other.presetName && changeCount == other.changeCount;
}

std::string ProcessorSnapshot::describeDifference(const ProcessorSnapshot& other) const
{
    std::ostringstream out;
    // Ids present only in other are not listed here, although they make the snapshots unequal.
    for (const auto& [id, value] : values)
    {
        const auto found = other.values.find(id);
        if (found == other.values.end())
            out << id << " missing; ";
        else if (std::memcmp(&found->second, &value, sizeof(float)) != 0)
            out << id << " " << value << " -> " << found->second << "; ";
    }
    if (program != other.program)
        out << "program " << program << " -> " << other.program << "; ";
    if (presetName != other.presetName)
        out << "name '" << presetName << "' -> '" << other.presetName << "'; ";
    if (changeCount != other.changeCount)
        out << "changeCounter " << changeCount << " -> " << other.changeCount << "; ";
    return out.str();
}

std::string findParameterOutOfRange(MorthwickProcessor& processor)
{
    for (auto* parameter : rangedParameters(processor))
    {
        const auto id = parameter->getParameterID();
        const float value = processor.parameterState.getRawParameterValue(id)->load();
        const auto& range = parameter->getNormalisableRange();
        const float normalised = parameter->getValue();
        // A NaN normalised value fails the negated range test, because every comparison with NaN
        // is false.
        if (!std::isfinite(value) || value < range.start || value > range.end ||
            !(normalised >= 0.0f && normalised <= 1.0f))
        {
            std::ostringstream out;
            out << id << " = " << value << " (normalised " << normalised << ")";
            return out.str();
        }
    }
    return {};
}

float peakOrInfinity(const juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    float peak = 0.0f;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* samples = buffer.getReadPointer(channel);
        for (int i = 0; i < numSamples; ++i)
        {
            // The first non-finite sample decides the result, whatever peaks came before it.
            if (!std::isfinite(samples[i]))
                return std::numeric_limits<float>::infinity();
            peak = std::max(peak, std::abs(samples[i]));
        }
    }
    return peak;
}

double rms(const float* samples, int numSamples)
{
    // A zero or negative count returns 0 instead of dividing by zero.
    if (numSamples <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / numSamples);
}
} // namespace morthwick::test
