/*
 * Builds the processor's parameter layout from the morthwick::kParameters table, adding one JUCE
 * parameter per row in table order, with its type chosen by the row's kind. Float parameters get a
 * range, an optional skew, and text conversion through valueToText and textToValue, which format a
 * value by its unit and parse such text back. Switches and whole-number parameters use two small
 * subclasses so that hosts treat them as discrete. Every parameter ID carries version hint 1.
 */
#include "ParameterLayout.h"

#include "MorthwickProcessor.h"
#include "Parameters.h"

#include <atomic>
#include <memory>
#include <vector>

juce::String valueToText(float value, const juce::String& unit)
{
    const auto rounded = [](float v) { return juce::String(juce::roundToInt(double(v))); };

    // The plus sign appears only once the value is clear of zero, so 0.03 reads "0.0 st" and 2.5
    // reads "+2.5 st". Negative values bring their own minus sign.
    if (unit == "st")
        return (value > 0.04f ? "+" : "") + juce::String(double(value), 1) + " st";
    if (unit == "Hz")
    {
        // For example, 1500 reads "1.5 kHz" and 440.4 reads "440 Hz".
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
        // Short times keep one decimal and longer ones are rounded, so 4.5 reads "4.5 ms" and 25.6
        // reads "26 ms".
        if (value < 10.0f)
            return juce::String(double(value), 1) + " ms";
        return rounded(value) + " ms";
    }
    // The fallback treats the value as a 0..1 fraction, so 0.42 reads "42%".
    return rounded(value * 100.0f) + "%";
}

float textToValue(const juce::String& text, const juce::String& unit)
{
    // Only digits, signs and dots are kept, so "1.5 kHz" gives 1.5 and "42%" gives 42 before the
    // unit rules below scale them.
    const auto number = float(text.retainCharacters("-+.0123456789").getDoubleValue());
    // A "k" anywhere in the text marks kilohertz, so "1.5 kHz" becomes 1500.
    if (unit == "Hz" && text.containsIgnoreCase("k"))
        return number * 1000.0f;
    // With no unit the text is the percentage format, so "42%" gives 0.42.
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
    // A skew centre of zero or less leaves the range linear. A positive one puts that value at the
    // control's midpoint.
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

// An on/off switch that holds exactly 0 or 1 whatever a host writes. JUCE's own bool parameter
// keeps the raw number (0.1448 acts as "off" but reads back as 0.1448), so a host would read a
// value the effect does not use, and a state restore that leaves the switch where it is would
// not correct it. Texts, default and steps are those of JUCE's bool parameter.
class SwitchParameter final : public juce::RangedAudioParameter
{
public:
    SwitchParameter(const juce::ParameterID& id, const juce::String& displayName, bool defaultOn)
        : juce::RangedAudioParameter(id, displayName), defaultValue(defaultOn ? 1.0f : 0.0f),
          value(defaultValue)
    {
    }

    // This is always exactly 0 or 1, because setValue snaps any input at 0.5.
    float getValue() const override { return value.load(); }
    // A NaN counts as off.
    void setValue(float newValue) override { value.store(newValue >= 0.5f ? 1.0f : 0.0f); }
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }

    juce::String getText(float normalisedValue, int) const override
    {
        return normalisedValue >= 0.5f ? TRANS("On") : TRANS("Off");
    }

    // Words are compared in lowercase against the translated on and off words. Any other text
    // counts by its integer value, so "2" gives on while "abc" and "0" give off.
    float getValueForText(const juce::String& text) const override
    {
        const auto lowercase = text.toLowerCase();
        for (const auto& on : {TRANS("on"), TRANS("yes"), TRANS("true")})
            if (lowercase == on)
                return 1.0f;
        for (const auto& off : {TRANS("off"), TRANS("no"), TRANS("false")})
            if (lowercase == off)
                return 0.0f;
        return text.getIntValue() != 0 ? 1.0f : 0.0f;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    // With a 0..1 range and an interval of 1, the normalised and plain values are the same.
    const juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f};
    const float defaultValue;
    std::atomic<float> value;
};

void addBool(ParameterList& list, const juce::String& id, const juce::String& name,
             bool defaultValue)
{
    list.push_back(std::make_unique<SwitchParameter>(juce::ParameterID{id, 1}, name, defaultValue));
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
    for (const auto& p : morthwick::kParameters)
    {
        switch (p.kind)
        {
        case morthwick::ParameterKind::Float:
            addFloat(list, p.id, p.name, p.minimum, p.maximum, p.defaultValue, p.skewCentre, p.unit,
                     p.step);
            break;
        case morthwick::ParameterKind::Choice:
            // The choice's default index is the table default truncated to an integer.
            addChoice(list, p.id, p.name, juce::StringArray(p.choices, p.numChoices),
                      int(p.defaultValue));
            break;
        case morthwick::ParameterKind::Integer:
            // The bounds and the default are truncated from the table's float fields.
            list.push_back(std::make_unique<SteppedIntParameter>(juce::ParameterID{p.id, 1}, p.name,
                                                                 int(p.minimum), int(p.maximum),
                                                                 int(p.defaultValue)));
            break;
        case morthwick::ParameterKind::Switch:
            // A switch starts on when the table default is above 0.5.
            addBool(list, p.id, p.name, p.defaultValue > 0.5f);
            break;
        }
    }
    // The layout takes ownership of every parameter, keeping the order of the table.
    return {list.begin(), list.end()};
}
