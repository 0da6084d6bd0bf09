/*
 * Connects the host to the voice engine. Parameters are bound by index at construction and pushed
 * into the engine on each block, and renderBlock serves both processed and bypassed blocks. The
 * dry input always runs through a delay line as long as the engine's latency, so both paths stay
 * in step and a switch crossfades between them through dryShare. After a full bypass the engine
 * sits idle; on return it runs for two latencies with the dry signal still in, then fades the dry
 * signal out. Until prepareToPlay succeeds, a processed block is left untouched.
 */
#include "MorthwickProcessor.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Each block the held peak falls to 80% unless the new peak is higher: a peak of 1.0 followed by
// silence reads 0.8, 0.64, then 0.512.
constexpr float meterDecay = 0.8f;
// The host's bypass fades over this long, either way.
constexpr double bypassFadeSeconds = 0.02;
} // namespace

// Stereo in and out by default; isBusesLayoutSupported also accepts mono to mono and mono to
// stereo.
MorthwickProcessor::MorthwickProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState(*this, nullptr, "MORTHWICK", createParameterLayout())
{
    // Splits kParameters by field kind once, keeping each index with the parameter's atomic value,
    // so no ID lookup happens per block.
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

// Every ranged parameter that isKeptBy does not keep for this load returns to its default, and the
// host is notified.
void MorthwickProcessor::resetParametersNotKeptBy(morthwick::SoundLoad load)
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged != nullptr && !morthwick::isKeptBy(ranged->getParameterID().toRawUTF8(), load))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());
    }
}

// Sends every voice parameter on each call. setParameterAt drops values that are not finite, so
// params keep their last finite value.
void MorthwickProcessor::pushParametersToEngine()
{
    for (const auto& binding : voiceBindings)
        engine.setParameterAt(binding.index, binding.value->load());
}

// A NaN fails the first test and infinity the second; a zero or negative rate is also refused.
void MorthwickProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate the engine cannot run at keeps the previous preparation (or none).
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return;

    // Pushed before prepare, so that snapSmoothers afterwards starts each smoother at the host's
    // current value.
    pushParametersToEngine();
    engine.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    engine.snapSmoothers();
    enginePrepared = true;

    const int latency = engine.latencySamples();
    // The dry line is exactly as long as the engine's latency, so bypassed audio lines up with
    // processed audio.
    bypassLength = latency;
    bypassPosition = 0;
    for (auto& line : bypassLine)
        line.assign(size_t(latency), 0.0f);

    // One block of delayed dry signal per channel for crossfades, sized to the announced maximum
    // block and at least one sample.
    for (auto& block : delayedDry)
        block.assign(size_t(juce::jmax(1, maximumExpectedSamplesPerBlock)), 0.0f);
    // At 48 kHz the fade is 960 samples, so each sample moves the dry share by 1/960.
    fadeStep = 1.0f / float(juce::jmax(1, juce::roundToInt(bypassFadeSeconds * sampleRate)));
    // The vocoder's output at a moment draws on input up to two frames back: after that long
    // nothing from before the bypass is left in it.
    refillLength = 2 * latency;
    // A fresh preparation starts fully processed, with no refill pending.
    refillLeft = 0;
    dryShare = 0.0f;
    engineIdle = false;

    // Reports the same latency the dry line adds, so host compensation holds in both states.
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
    // With a mono input bus, the second buffer channel carries no input of its own; copying
    // channel 0 into it feeds the engine the same signal on both sides.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1 && numSamples > 0)
        buffer.copyFrom(1, 0, buffer, 0, 0, numSamples);
}

void MorthwickProcessor::updatePeak(std::atomic<float>& meter, float newPeak)
{
    const float decayed = meter.load() * meterDecay;
    meter.store(newPeak > decayed ? newPeak : decayed);
}

// Passes each channel through its circular line and writes what leaves the line to the matching
// pointer. A null pointer still advances the line, so it holds current input when a fade begins.
void MorthwickProcessor::runBypassDelay(juce::AudioBuffer<float>& buffer, int numSamples,
                                        const std::array<float*, 2>& delayed)
{
    if (numSamples <= 0)
        return;

    const int channels = buffer.getNumChannels();
    for (size_t line = 0; line < bypassLine.size(); ++line)
    {
        // With a single buffer channel, both lines read channel 0.
        const int channel = juce::jmin(int(line), channels - 1);
        // With one buffer channel the second line is only kept in step, never written out.
        float* out = int(line) < channels ? delayed[line] : nullptr;
        const float* samples = buffer.getReadPointer(channel);
        // With zero length the line is a plain copy, skipped when input and output are the same
        // memory.
        if (bypassLength <= 0)
        {
            if (out != nullptr && out != samples)
                std::copy(samples, samples + numSamples, out);
            continue;
        }
        float* delay = bypassLine[line].data();
        int position = bypassPosition;
        for (int i = 0; i < numSamples; ++i)
        {
            // Read before write, so each sample leaves exactly bypassLength samples after it
            // entered.
            const float value = delay[position];
            delay[position] = samples[i];
            if (out != nullptr)
                out[i] = value;
            if (++position == bypassLength)
                position = 0;
        }
    }
    // Both lines started at the same position, so it advances once here: 300 samples with a length
    // of 256, starting at 0, end at 44.
    if (bypassLength > 0)
        bypassPosition = (bypassPosition + numSamples) % bypassLength;
}

void MorthwickProcessor::runEngine(juce::AudioBuffer<float>& buffer, int n)
{
    pushParametersToEngine();
    readPerformanceParameters();
    readHostTiming();

    // Measured on channel 0 only, before the engine overwrites it.
    updatePeak(inputPeak, n > 0 ? buffer.getMagnitude(0, 0, n) : 0.0f);

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;
    engine.process(left, right, n);

    currentStutterStep.store(engine.performance.currentStep);
}

// Moves the dry share towards the bypass, sample by sample, over the block the engine has just
// processed, with the delayed dry signal in `delayedDry`.
void MorthwickProcessor::fadeTowardsBypass(juce::AudioBuffer<float>& buffer, int n, bool bypassed)
{
    const int channels = juce::jmin(2, buffer.getNumChannels());
    // With one channel, both pointers name channel 0, and the loop below touches it once.
    float* out[2] = {buffer.getWritePointer(0), buffer.getWritePointer(channels - 1)};
    float share = dryShare;
    for (int i = 0; i < n; ++i)
    {
        // While bypassed, the share rises by fadeStep per sample up to 1. Otherwise it holds
        // during the refill and only then falls to 0.
        if (bypassed)
            share = juce::jmin(1.0f, share + fadeStep);
        else if (refillLeft > 0)
            --refillLeft;
        else
            share = juce::jmax(0.0f, share - fadeStep);
        for (int c = 0; c < channels; ++c)
        {
            const float processed = out[c][i];
            // A linear crossfade: a share of 0.25 gives 0.75 processed plus 0.25 delayed dry.
            out[c][i] = processed + (delayedDry[size_t(c)][size_t(i)] - processed) * share;
        }
    }
    dryShare = share;
}

void MorthwickProcessor::renderBlock(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = buffer.getNumChannels();
    if (channels == 0 || (!enginePrepared && !bypassed))
        return;

    const int n = buffer.getNumSamples();
    duplicateMonoInput(buffer, n);

    // Coming back from a full bypass, the engine first takes in the present input.
    if (!bypassed && engineIdle)
    {
        engineIdle = false;
        refillLeft = refillLength;
    }

    // A fade is pending when bypass is asked and the share is below 1, or when processing is asked
    // and dry is still mixed in or a refill is running.
    const bool fading = bypassed ? dryShare < 1.0f : (dryShare > 0.0f || refillLeft > 0);
    // A block longer than the host announced has no room for the fade: it switches at once.
    if (fading && n > int(delayedDry[0].size()))
    {
        // No fade then: the share jumps straight to its end value.
        dryShare = bypassed ? 1.0f : 0.0f;
        refillLeft = 0;
    }

    if (!enginePrepared || (bypassed && dryShare >= 1.0f))
    {
        // In full bypass the delayed dry replaces the buffer in place and the engine does not run.
        // engineIdle is set only once prepared, so the refill on return follows a real pause.
        runBypassDelay(buffer, n,
                       {buffer.getWritePointer(0), buffer.getWritePointer(channels - 1)});
        engineIdle = enginePrepared;
    }
    else if (dryShare <= 0.0f && refillLeft == 0 && !bypassed)
    {
        // Fully processed: the dry line still advances so it is current for the next fade.
        runBypassDelay(buffer, n, {nullptr, nullptr});
        runEngine(buffer, n);
        updatePeak(outputPeak, n > 0 ? buffer.getMagnitude(0, n) : 0.0f);
    }
    else
    {
        // While fading, the delayed dry is collected before the engine overwrites the buffer in
        // place.
        runBypassDelay(buffer, n, {delayedDry[0].data(), delayedDry[1].data()});
        runEngine(buffer, n);
        fadeTowardsBypass(buffer, n, bypassed);
        updatePeak(outputPeak, n > 0 ? buffer.getMagnitude(0, n) : 0.0f);
    }

    // Channels beyond the first two are silenced.
    for (int channel = 2; channel < channels; ++channel)
        buffer.clear(channel, 0, n);
}

void MorthwickProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    renderBlock(buffer, false);
}

void MorthwickProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    renderBlock(buffer, true);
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
    // Mono to stereo is the only differing pair accepted; stereo in with mono out is refused.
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
