#pragma once

// Drives a MorthwickProcessor the way hosts do (layouts, rates, normalised automation, state
// blobs) and checks what comes out of it. Shared by the reliability tests.

#include "MorthwickProcessor.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace morthwick::test
{
// Renders every factory program and writes the reference fingerprints into folder; returns
// the program's exit code. Only the fingerprint test program has it.
int writeFingerprints(const char* folder);

// Points the user's application-data folder (HOME and XDG_CONFIG_HOME) at a fresh temporary
// folder for the object's life, so the real preset folder is never touched. Must be made
// before anything asks for the folder.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File& folder() const { return home; }

private:
    juce::File home;
    std::string savedHome, savedConfigHome;
    bool hadHome = false, hadConfigHome = false;
};

std::vector<juce::RangedAudioParameter*> rangedParameters(MorthwickProcessor& processor);

// A uniformly drawn normalised value that the parameter can actually hold (a whole choice
// index, a point of its interval grid).
float randomLegalValue(const juce::RangedAudioParameter& parameter, std::mt19937& random);

void setPlainValue(MorthwickProcessor& processor, const juce::String& id, float value);
float plainValue(MorthwickProcessor& processor, const juce::String& id);

enum class Layout
{
    stereoToStereo,
    monoToMono,
    monoToStereo
};
const char* layoutName(Layout layout);
int inputChannels(Layout layout);
int outputChannels(Layout layout);

// What a host does before it plays: choose the layout, tell the rate and block size, prepare.
// Returns false when the processor refuses the layout.
bool prepareAsHost(MorthwickProcessor& processor, Layout layout, double sampleRate, int maxBlock);

// The spoken phrase fixture, mono, 48 kHz.
std::vector<float> loadSpeechFixture();

// Every parameter's plain value, the program, the preset name and the change counter.
struct ProcessorSnapshot
{
    explicit ProcessorSnapshot(MorthwickProcessor& processor);
    bool operator==(const ProcessorSnapshot& other) const;
    bool operator!=(const ProcessorSnapshot& other) const { return !(*this == other); }
    std::string describeDifference(const ProcessorSnapshot& other) const;

    std::map<juce::String, float> values;
    int program;
    juce::String presetName;
    int changeCount;
};

// Empty when every parameter holds a finite value inside its range, else the first offender.
std::string findParameterOutOfRange(MorthwickProcessor& processor);

// The largest magnitude in the first `channels` channels, or infinity when any sample is not
// finite.
float peakOrInfinity(const juce::AudioBuffer<float>& buffer, int channels, int numSamples);

double rms(const float* samples, int numSamples);
} // namespace morthwick::test
