#pragma once

// The effect's audio processor: owns the 64 parameters and the voice engine, feeds the engine
// once per block with parameter values and host timing, keeps the level meters, and holds the
// program, host state and user preset functions.

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"
#include "RestoresHostState.h"
#include "VoiceEngine.h"

#include <array>
#include <atomic>
#include <vector>

// One parameter as the engine takes it: its row in the parameter table and its raw (plain)
// value, looked up once so the audio thread never searches by ID.
struct ParameterBinding
{
    int index = -1;
    std::atomic<float>* value = nullptr;
};

class MorthwickProcessor : public juce::AudioProcessor, public morthwick::RestoresHostState
{
public:
    MorthwickProcessor();
    ~MorthwickProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer,
                              juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // Factory programs.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    // Host state.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool restoreHostState(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static bool isPerformanceParameter(const juce::String& paramID);

    // User preset files.
    static juce::File getUserPresetFolder();
    static juce::File getUserPresetFile(const juce::String& name);
    static juce::Array<juce::File> findUserPresets();
    static bool compareUserPresetFiles(const juce::File& a, const juce::File& b);
    bool saveUserPreset(const juce::String& name);
    // Saves the preset called name into file, an entry directly in the preset folder (the one
    // the window's SAVE replaces, which need not be the file named after name).
    bool saveUserPreset(const juce::String& name, const juce::File& file);
    bool loadUserPreset(const juce::File& file);

    // The name of the current factory program or user preset; safe from any thread but the
    // audio thread, which never needs it.
    juce::String getCurrentPresetName() const;
    // The file the current preset was last loaded from or saved to, whatever name it stores;
    // none when the current sound is a factory program or came with a host state.
    juce::File getCurrentPresetFile() const;

    // The engine, read-only, for inspection of its performance block and latency.
    const morthwick::VoiceEngine& getEngine() const { return engine; }

    juce::AudioProcessorValueTreeState parameterState;
    std::atomic<float> inputPeak{0.0f};
    std::atomic<float> outputPeak{0.0f};
    std::atomic<int> changeCounter{0};
    std::atomic<int> currentStutterStep{-1};

private:
    void pushParametersToEngine();
    void readPerformanceParameters();
    void readHostTiming();
    void duplicateMonoInput(juce::AudioBuffer<float>& buffer, int numSamples) const;
    // Feeds the block's input to the bypass lines; each channel's delayed input goes to
    // `delayed` (the buffer's own channel to replace it; nullptr to keep the line in step only).
    void runBypassDelay(juce::AudioBuffer<float>& buffer, int numSamples,
                        const std::array<float*, 2>& delayed);
    // The block with the host's bypass on or off, faded between the processed and the delayed
    // dry signal when it changed.
    void renderBlock(juce::AudioBuffer<float>& buffer, bool bypassed);
    void runEngine(juce::AudioBuffer<float>& buffer, int numSamples);
    void fadeTowardsBypass(juce::AudioBuffer<float>& buffer, int numSamples, bool bypassed);
    static void updatePeak(std::atomic<float>& meter, float newPeak);
    // Returns every parameter the load does not keep to its default, for a program or preset
    // that sets only what it names.
    void resetParametersNotKeptBy(morthwick::SoundLoad load);

    morthwick::VoiceEngine engine;
    std::vector<ParameterBinding> voiceBindings;
    std::vector<ParameterBinding> performanceBindings;

    // Written by the program, state and preset functions, which hosts may call from threads of
    // their own; the audio thread never touches these.
    mutable juce::CriticalSection programLock;
    int currentProgram = 0;
    juce::String currentPresetName{"Init (Clean)"};
    juce::File currentPresetFile;

    // Dry signal delayed by the reported latency, for the host's bypass. Fed in every block,
    // processed or bypassed, so switching bypass on continues without a jump.
    std::array<std::vector<float>, 2> bypassLine;
    int bypassLength = 0;
    int bypassPosition = 0;
    bool enginePrepared = false;

    // The host's bypass, faded. The engine is left unrun while fully bypassed, as it always was;
    // on the way back its lines still hold the sound from before the bypass, so the output stays
    // dry until they carry the present input, then fades.
    std::array<std::vector<float>, 2> delayedDry; // one block of it, while fading
    float dryShare = 0.0f;                        // 0: processed only; 1: dry only
    float fadeStep = 1.0f;                        // per sample
    int refillLength = 0;                         // samples of dry before fading back in
    int refillLeft = 0;
    bool engineIdle = false; // left unrun by a full bypass since its last block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorthwickProcessor)
};
