#include "ParameterLayout.h"

#include "MorthwickProcessor.h"

#include <memory>
#include <vector>

juce::String valueToText(float value, const juce::String& unit)
{
    const auto rounded = [](float v) { return juce::String(juce::roundToInt(double(v))); };

    if (unit == "st")
        return (value > 0.04f ? "+" : "") + juce::String(double(value), 1) + " st";
    if (unit == "Hz")
    {
        if (value >= 1000.0f)
            return juce::String(double(value / 1000.0f), 1) + " kHz";
        return rounded(value) + " Hz";
    }
    if (unit == "dB")
        return juce::String(double(value), 1) + " dB";
    if (unit == "s")
        return juce::String(double(value), 2) + " s";
    if (unit == "ms")
    {
        if (value < 10.0f)
            return juce::String(double(value), 1) + " ms";
        return rounded(value) + " ms";
    }
    return rounded(value * 100.0f) + "%";
}

float textToValue(const juce::String& text, const juce::String& unit)
{
    const auto number = float(text.retainCharacters("-+.0123456789").getDoubleValue());
    if (unit == "Hz" && text.containsIgnoreCase("k"))
        return number * 1000.0f;
    if (unit.isEmpty())
        return number / 100.0f;
    return number;
}

namespace
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

void addFloat(ParameterList& list, const juce::String& id, const juce::String& name, float minimum,
              float maximum, float defaultValue, float skewCentre, const juce::String& unit,
              float interval)
{
    juce::NormalisableRange<float> range(minimum, maximum, interval);
    if (skewCentre > 0.0f)
        range.setSkewForCentre(skewCentre);

    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withLabel(unit)
                                .withStringFromValueFunction([unit](float value, int)
                                                             { return valueToText(value, unit); })
                                .withValueFromStringFunction([unit](const juce::String& text)
                                                             { return textToValue(text, unit); });

    list.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, name,
                                                               range, defaultValue, attributes));
}

void addBool(ParameterList& list, const juce::String& id, const juce::String& name,
             bool defaultValue)
{
    list.push_back(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, name, defaultValue));
}

// JUCE's int parameter reports itself as continuous, so hosts would draw a whole-number setting
// as a smooth control; this one asks for its steps.
struct SteppedIntParameter : juce::AudioParameterInt
{
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

void addChoice(ParameterList& list, const juce::String& id, const juce::String& name,
               juce::StringArray choices, int defaultIndex)
{
    list.push_back(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, name,
                                                                choices, defaultIndex));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MorthwickProcessor::createParameterLayout()
{
    ParameterList list;
    constexpr float linear = -1.0f;

    addFloat(list, "inputDb", "Input", -24.0f, 24.0f, 0.0f, linear, "dB", 0.0f);
    addFloat(list, "pitch", "Pitch", -24.0f, 24.0f, 0.0f, linear, "st", 0.1f);
    addFloat(list, "formant", "Formant", -12.0f, 12.0f, 0.0f, linear, "st", 0.1f);
    addFloat(list, "whisper", "Whisper", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "layerPitch", "Layer Pitch", -24.0f, 24.0f, -12.0f, linear, "st", 0.1f);
    addFloat(list, "layerFormant", "Layer Formant", -12.0f, 12.0f, 0.0f, linear, "st", 0.1f);
    addFloat(list, "layerLevel", "Layer Level", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "growl", "Growl", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "rasp", "Rasp", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "ringMix", "Ring Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "ringFreq", "Ring Freq", 5.0f, 2000.0f, 80.0f, 150.0f, "Hz", 0.0f);
    addChoice(list, "distType", "Distortion Type",
              {"Tube", "Fuzz", "Bitcrush", "Radio", "Saturate"}, 0);
    addFloat(list, "distDrive", "Distortion Drive", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addChoice(list, "filterType", "Filter Type", {"Off", "Low-pass", "Band-pass", "High-pass"}, 0);
    addFloat(list, "cutoff", "Cutoff", 60.0f, 18000.0f, 2000.0f, 1500.0f, "Hz", 0.0f);
    addFloat(list, "resonance", "Resonance", 0.0f, 1.0f, 0.2f, linear, "", 0.0f);
    addFloat(list, "wobble", "Wobble", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "legion", "Legion", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "legionSpread", "Legion Spread", 0.0f, 1.0f, 0.5f, linear, "", 0.0f);
    addFloat(list, "reverseMix", "Reverse Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "reverseLength", "Reverse Length", 0.1f, 1.5f, 0.5f, linear, "s", 0.0f);
    addFloat(list, "delayMix", "Delay Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "delayTime", "Delay Time", 20.0f, 1500.0f, 350.0f, 300.0f, "ms", 0.0f);
    addFloat(list, "delayFeedback", "Delay Feedback", 0.0f, 0.9f, 0.4f, linear, "", 0.0f);
    addChoice(list, "delayType", "Delay Type", {"Digital", "Ping-Pong", "Analog", "Tape"}, 1);
    addFloat(list, "reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "reverbSize", "Reverb Size", 0.0f, 1.0f, 0.6f, linear, "", 0.0f);
    addFloat(list, "lofi", "Lo-Fi", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "lofiNoise", "Lo-Fi Noise", 0.0f, 1.0f, 0.0f, linear, "", 0.0f);
    addFloat(list, "mix", "Dry/Wet", 0.0f, 1.0f, 1.0f, linear, "", 0.0f);

    addBool(list, "stutterOn", "Stutter On", false);
    addChoice(list, "stutterRate", "Stutter Rate", {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"},
              2);
    list.push_back(std::make_unique<SteppedIntParameter>(juce::ParameterID{"stutterSteps", 1},
                                                         "Stutter Steps", 1, 16, 16));
    addFloat(list, "stutterDepth", "Stutter Depth", 0.0f, 1.0f, 1.0f, linear, "", 0.0f);
    addFloat(list, "stutterSmooth", "Stutter Smooth", 0.3f, 30.0f, 3.0f, 5.0f, "ms", 0.0f);
    addBool(list, "stutterTails", "Stutter Tails", false);
    for (int i = 0; i < 16; ++i)
        addBool(list, "step" + juce::String(i), "Stutter Step " + juce::String(i + 1),
                ((defaultStepMask >> i) & 1) != 0);

    addBool(list, "repeatOn", "Repeat On", false);
    addChoice(list, "repeatLength", "Repeat Length", {"1/4", "1/8", "1/16", "1/32", "1/64"}, 2);
    addFloat(list, "repeatDrop", "Repeat Drop", -12.0f, 12.0f, 0.0f, linear, "st", 0.1f);
    addBool(list, "tapeOn", "Tape Stop On", false);
    addFloat(list, "tapeTime", "Tape Stop Time", 0.1f, 4.0f, 0.8f, 0.8f, "s", 0.0f);
    addBool(list, "freezeOn", "Freeze On", false);
    addFloat(list, "freezeSize", "Freeze Size", 0.0f, 1.0f, 0.4f, linear, "", 0.0f);
    addFloat(list, "freezeMix", "Freeze Mix", 0.0f, 1.0f, 0.7f, linear, "", 0.0f);
    addBool(list, "diveOn", "Dive On", false);
    addFloat(list, "diveAmount", "Dive Amount", -24.0f, 24.0f, -12.0f, linear, "st", 0.1f);
    addFloat(list, "diveTime", "Dive Time", 0.05f, 4.0f, 1.0f, 0.8f, "s", 0.0f);

    addFloat(list, "outputDb", "Output", -36.0f, 12.0f, 0.0f, linear, "dB", 0.0f);

    return {list.begin(), list.end()};
}
