#include "MorthwickProcessor.h"

#include "Parameters.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float meterDecay = 0.8f;
} // namespace

MorthwickProcessor::MorthwickProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState(*this, nullptr, "MORTHWICK", createParameterLayout())
{
    for (int i = 0; i < morthwick::kParameterCount; ++i)
    {
        const auto& parameter = morthwick::kParameters[i];
        const ParameterBinding binding{i, parameterState.getRawParameterValue(parameter.id)};
        (parameter.field.isEngine() ? voiceBindings : performanceBindings).push_back(binding);
    }
}

MorthwickProcessor::~MorthwickProcessor() = default;

const juce::String MorthwickProcessor::getName() const
{
    return "Morthwick";
}

bool MorthwickProcessor::isPerformanceParameter(const juce::String& paramID)
{
    const int index = morthwick::findParameter(paramID.toRawUTF8());
    return index >= 0 && !morthwick::kParameters[index].field.isEngine();
}

void MorthwickProcessor::resetParametersNotKeptBy(morthwick::SoundLoad load)
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged != nullptr && !morthwick::isKeptBy(ranged->getParameterID().toRawUTF8(), load))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());
    }
}

void MorthwickProcessor::pushParametersToEngine()
{
    for (const auto& binding : voiceBindings)
        engine.setParameterAt(binding.index, binding.value->load());
}

void MorthwickProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate the engine cannot run at keeps the previous preparation (or none).
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return;

    pushParametersToEngine();
    engine.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    engine.snapSmoothers();
    enginePrepared = true;

    const int latency = engine.latencySamples();
    bypassLength = latency;
    bypassPosition = 0;
    for (auto& line : bypassLine)
        line.assign(size_t(latency), 0.0f);

    setLatencySamples(latency);
}

void MorthwickProcessor::releaseResources() {}

void MorthwickProcessor::readPerformanceParameters()
{
    for (const auto& binding : performanceBindings)
        morthwick::applyPerformanceParameter(
            engine.performance, morthwick::kParameters[binding.index], binding.value->load());
}

// The host's tempo, transport and position as it reports them; the engine decides what it can
// use (hosts have been seen to send nonsense while loading or scrubbing) and runs its own clock
// on while the host is stopped.
void MorthwickProcessor::readHostTiming()
{
    double tempo = std::numeric_limits<double>::quiet_NaN(); // none reported
    double position = std::numeric_limits<double>::quiet_NaN();
    bool playing = false;

    if (auto* host = getPlayHead())
    {
        if (const auto info = host->getPosition())
        {
            if (const auto bpm = info->getBpm())
                tempo = *bpm;
            if (const auto ppq = info->getPpqPosition())
                position = *ppq;
            playing = info->getIsPlaying();
        }
    }
    engine.performance.setHostTiming(tempo, playing, position);
}

void MorthwickProcessor::duplicateMonoInput(juce::AudioBuffer<float>& buffer, int numSamples) const
{
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1 && numSamples > 0)
        buffer.copyFrom(1, 0, buffer, 0, 0, numSamples);
}

void MorthwickProcessor::updatePeak(std::atomic<float>& meter, float newPeak)
{
    const float decayed = meter.load() * meterDecay;
    meter.store(newPeak > decayed ? newPeak : decayed);
}

void MorthwickProcessor::runBypassDelay(juce::AudioBuffer<float>& buffer, int numSamples,
                                        bool replaceWithDelayed)
{
    if (bypassLength <= 0 || numSamples <= 0)
        return;

    const int channels = buffer.getNumChannels();
    for (size_t line = 0; line < bypassLine.size(); ++line)
    {
        const int channel = juce::jmin(int(line), channels - 1);
        // With one buffer channel the second line is only kept in step, never written back.
        const bool writeBack = replaceWithDelayed && int(line) < channels;
        float* samples = buffer.getWritePointer(channel);
        float* delay = bypassLine[line].data();
        int position = bypassPosition;
        for (int i = 0; i < numSamples; ++i)
        {
            const float delayed = delay[position];
            delay[position] = samples[i];
            if (writeBack)
                samples[i] = delayed;
            if (++position == bypassLength)
                position = 0;
        }
    }
    bypassPosition = (bypassPosition + numSamples) % bypassLength;
}

void MorthwickProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = buffer.getNumChannels();
    if (channels == 0 || !enginePrepared)
        return;

    pushParametersToEngine();
    readPerformanceParameters();
    readHostTiming();

    const int n = buffer.getNumSamples();
    duplicateMonoInput(buffer, n);
    updatePeak(inputPeak, n > 0 ? buffer.getMagnitude(0, 0, n) : 0.0f);
    runBypassDelay(buffer, n, false);

    float* left = buffer.getWritePointer(0);
    float* right = channels > 1 ? buffer.getWritePointer(1) : left;
    engine.process(left, right, n);

    currentStutterStep.store(engine.performance.currentStep);
    updatePeak(outputPeak, n > 0 ? buffer.getMagnitude(0, n) : 0.0f);

    for (int channel = 2; channel < channels; ++channel)
        buffer.clear(channel, 0, n);
}

void MorthwickProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int channels = buffer.getNumChannels();
    if (channels == 0)
        return;

    const int n = buffer.getNumSamples();
    duplicateMonoInput(buffer, n);
    runBypassDelay(buffer, n, true);

    for (int channel = 2; channel < channels; ++channel)
        buffer.clear(channel, 0, n);
}

double MorthwickProcessor::getTailLengthSeconds() const
{
    return 15.0;
}

bool MorthwickProcessor::acceptsMidi() const
{
    return false;
}

bool MorthwickProcessor::producesMidi() const
{
    return false;
}

bool MorthwickProcessor::hasEditor() const
{
    return true;
}

void MorthwickProcessor::changeProgramName(int, const juce::String&) {}

bool MorthwickProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;
    if (in == out)
        return true;
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

juce::String MorthwickProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock lock(programLock);
    return currentPresetName;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorthwickProcessor();
}
