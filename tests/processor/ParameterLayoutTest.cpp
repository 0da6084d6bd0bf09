/*
 * Checks the processor's parameters against a hand-written table and pins their texts.
 * expectedRows lists the 64 expected rows in host order, and the first test walks getParameters()
 * beside it, checking id, name, range, default and the checks for each kind. The other fixture
 * tests look parameters up by id in the processor's parameterState to check choice texts, switch
 * snapping (including through saved state) and unit texts. The ValueTexts tests call valueToText
 * and textToValue directly with plain values. Each fixture test gets a fresh MorthwickProcessor.
 */
#include "ParameterLayout.h"
#include "MorthwickProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// The parameter class a row expects; the layout test switches on it to choose the checks that fit
// that class.
enum class Kind
{
    Float,
    Bool,
    Choice,
    Int
};

// One expected parameter, in plain units; interval 0 means a continuous range.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, interval, defaultValue;
    float skewCentre; // 0 for linear rows
    // Compared within 1e-5 only for Float rows, since the table holds rounded skews.
    float skew;
    const char* unit;
};

// Builds 36 fixed rows, then 16 step switches, then 12 tail rows, 64 in all; the order is the
// order hosts see.
std::vector<Row> expectedRows()
{
    // Defaults of centre 0 and skew 1 give a linear row with no skew-centre check.
    const auto f = [](const char* id, const char* name, float lo, float hi, float step, float def,
                      const char* unit, float centre = 0.0f, float skew = 1.0f)
    { return Row{id, name, Kind::Float, lo, hi, step, def, centre, skew, unit}; };
    // A switch spans 0 to 1 in steps of 1, so its default is 0 or 1.
    const auto b = [](const char* id, const char* name, bool def)
    { return Row{id, name, Kind::Bool, 0, 1, 1, def ? 1.0f : 0.0f, 0, 1, ""}; };
    // Choices span index 0 to count - 1, so count 5 gives 0 to 4; the default is an index, not a
    // text.
    const auto c = [](const char* id, const char* name, int count, int def)
    { return Row{id, name, Kind::Choice, 0, float(count - 1), 1, float(def), 0, 1, ""}; };

    std::vector<Row> rows{
        f("inputDb", "Input", -24, 24, 0, 0, "dB"),
        f("pitch", "Pitch", -24, 24, 0.1f, 0, "st"),
        f("formant", "Formant", -12, 12, 0.1f, 0, "st"),
        f("whisper", "Whisper", 0, 1, 0, 0, ""),
        f("layerPitch", "Layer Pitch", -24, 24, 0.1f, -12, "st"),
        f("layerFormant", "Layer Formant", -12, 12, 0.1f, 0, "st"),
        f("layerLevel", "Layer Level", 0, 1, 0, 0, ""),
        f("growl", "Growl", 0, 1, 0, 0, ""),
        f("rasp", "Rasp", 0, 1, 0, 0, ""),
        f("ringMix", "Ring Mix", 0, 1, 0, 0, ""),
        f("ringFreq", "Ring Freq", 5, 2000, 0, 80, "Hz", 150, 0.264392f),
        c("distType", "Distortion Type", 5, 0),
        f("distDrive", "Distortion Drive", 0, 1, 0, 0, ""),
        c("filterType", "Filter Type", 4, 0),
        f("cutoff", "Cutoff", 60, 18000, 0, 2000, "Hz", 1500, 0.274798f),
        f("resonance", "Resonance", 0, 1, 0, 0.2f, ""),
        f("wobble", "Wobble", 0, 1, 0, 0, ""),
        f("legion", "Legion", 0, 1, 0, 0, ""),
        f("legionSpread", "Legion Spread", 0, 1, 0, 0.5f, ""),
        f("reverseMix", "Reverse Mix", 0, 1, 0, 0, ""),
        f("reverseLength", "Reverse Length", 0.1f, 1.5f, 0, 0.5f, "s"),
        f("delayMix", "Delay Mix", 0, 1, 0, 0, ""),
        f("delayTime", "Delay Time", 20, 1500, 0, 350, "ms", 300, 0.416303f),
        f("delayFeedback", "Delay Feedback", 0, 0.9f, 0, 0.4f, ""),
        c("delayType", "Delay Type", 4, 1),
        f("reverbMix", "Reverb Mix", 0, 1, 0, 0, ""),
        f("reverbSize", "Reverb Size", 0, 1, 0, 0.6f, ""),
        f("lofi", "Lo-Fi", 0, 1, 0, 0, ""),
        f("lofiNoise", "Lo-Fi Noise", 0, 1, 0, 0, ""),
        f("mix", "Dry/Wet", 0, 1, 0, 1, ""),
        b("stutterOn", "Stutter On", false),
        c("stutterRate", "Stutter Rate", 6, 2),
        Row{"stutterSteps", "Stutter Steps", Kind::Int, 1, 16, 1, 16, 0, 1, ""},
        f("stutterDepth", "Stutter Depth", 0, 1, 0, 1, ""),
        f("stutterSmooth", "Stutter Smooth", 0.3f, 30, 0, 3, "ms", 5, 0.375978f),
        b("stutterTails", "Stutter Tails", false),
    };
    static const char* stepIds[16] = {"step0",  "step1",  "step2",  "step3", "step4",  "step5",
                                      "step6",  "step7",  "step8",  "step9", "step10", "step11",
                                      "step12", "step13", "step14", "step15"};
    // Ids count from step0, names from Stutter Step 1.
    static const char* stepNames[16] = {
        "Stutter Step 1",  "Stutter Step 2",  "Stutter Step 3",  "Stutter Step 4",
        "Stutter Step 5",  "Stutter Step 6",  "Stutter Step 7",  "Stutter Step 8",
        "Stutter Step 9",  "Stutter Step 10", "Stutter Step 11", "Stutter Step 12",
        "Stutter Step 13", "Stutter Step 14", "Stutter Step 15", "Stutter Step 16"};
    for (int i = 0; i < 16; ++i)
    {
        // Six steps start on: 3, 7, 10, 11, 14 and 15; the switch test checks step3 as on and
        // step4 as off.
        const bool on = i == 3 || i == 7 || i == 10 || i == 11 || i == 14 || i == 15;
        rows.push_back(b(stepIds[i], stepNames[i], on));
    }
    const std::vector<Row> tail{
        b("repeatOn", "Repeat On", false),
        c("repeatLength", "Repeat Length", 5, 2),
        f("repeatDrop", "Repeat Drop", -12, 12, 0.1f, 0, "st"),
        b("tapeOn", "Tape Stop On", false),
        f("tapeTime", "Tape Stop Time", 0.1f, 4, 0, 0.8f, "s", 0.8f, 0.403544f),
        b("freezeOn", "Freeze On", false),
        f("freezeSize", "Freeze Size", 0, 1, 0, 0.4f, ""),
        f("freezeMix", "Freeze Mix", 0, 1, 0, 0.7f, ""),
        b("diveOn", "Dive On", false),
        f("diveAmount", "Dive Amount", -24, 24, 0.1f, -12, "st"),
        f("diveTime", "Dive Time", 0.05f, 4, 0, 1, "s", 0.8f, 0.417207f),
        f("outputDb", "Output", -36, 12, 0, 0, "dB"),
    };
    // Appended after the steps, so the tail stays last.
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

struct ParameterLayoutTest : ::testing::Test
{
    MorthwickProcessor processor;

    // Looks the id up in parameterState; a missing id is recorded as a failure naming that id.
    juce::RangedAudioParameter& parameter(const char* id)
    {
        auto* p = processor.parameterState.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
};
} // namespace

TEST_F(ParameterLayoutTest, SixtyFourParametersInOrderWithRangesAndDefaults)
{
    const auto rows = expectedRows();
    // Guards the table itself, so an edit to expectedRows that drops or adds a row fails here and
    // not as a shifted comparison.
    ASSERT_EQ(rows.size(), 64u);
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 64);

    for (int index = 0; index < 64; ++index)
    {
        const Row& row = rows[size_t(index)];
        SCOPED_TRACE(row.id);
        // getParameters hands back the base class; the range and conversions need the ranged one.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.minimum);
        EXPECT_FLOAT_EQ(range.end, row.maximum);
        // The default is compared in plain units: the normalised default is converted back through
        // the range.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue);

        switch (row.kind)
        {
        case Kind::Float:
            ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
            EXPECT_FLOAT_EQ(range.interval, row.interval);
            EXPECT_NEAR(range.skew, row.skew, 1e-5);
            EXPECT_FALSE(range.symmetricSkew);
            EXPECT_EQ(p->getLabel(), row.unit);
            // Only skewed rows carry a centre: for ringFreq, 5 to 2000 Hz, normalised 0.5 must
            // land on 150 Hz within 0.015.
            if (row.skewCentre > 0.0f)
            {
                EXPECT_NEAR(range.convertFrom0to1(0.5f), row.skewCentre, row.skewCentre * 1e-4f);
            }
            break;
        case Kind::Bool:
            // What JUCE's bool parameter tells a host.
            EXPECT_TRUE(p->isBoolean());
            EXPECT_TRUE(p->isDiscrete());
            // A switch tells hosts it has two steps, off and on.
            EXPECT_EQ(p->getNumSteps(), 2);
            EXPECT_FLOAT_EQ(range.interval, 1.0f);
            break;
        case Kind::Choice:
            EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(p), nullptr);
            break;
        case Kind::Int:
            EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(p), nullptr);
            // Whole numbers only, and hosts are told so.
            EXPECT_TRUE(p->isDiscrete());
            // For stutterSteps, 1 to 16 gives 16 steps.
            EXPECT_EQ(p->getNumSteps(), int(row.maximum - row.minimum) + 1);
            break;
        }
    }
}

TEST_F(ParameterLayoutTest, ChoiceTextsAreExact)
{
    // Each list is the exact texts in index order.
    const std::vector<std::pair<const char*, juce::StringArray>> choices{
        {"distType", {"Tube", "Fuzz", "Bitcrush", "Radio", "Saturate"}},
        {"filterType", {"Off", "Low-pass", "Band-pass", "High-pass"}},
        {"delayType", {"Digital", "Ping-Pong", "Analog", "Tape"}},
        {"stutterRate", {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"}},
        {"repeatLength", {"1/4", "1/8", "1/16", "1/32", "1/64"}},
    };
    for (const auto& [id, texts] : choices)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&parameter(id));
        ASSERT_NE(choice, nullptr) << id;
        EXPECT_EQ(choice->choices, texts) << id;
        // What a host shows for each index.
        const juce::AudioProcessorParameter& asHostSees = *choice;
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(asHostSees.getText(choice->convertTo0to1(float(i)), 100), texts[i]) << id;
    }
}

TEST_F(ParameterLayoutTest, BoolAndIntParametersKeepJuceTexts)
{
    auto& stutterOn = parameter("stutterOn");
    // A plain JUCE bool built on the spot is the reference, so its texts are compared rather than
    // written out here.
    juce::AudioParameterBool plainBool({"x", 1}, "x", false);
    const juce::AudioProcessorParameter& juceBool = plainBool;
    EXPECT_EQ(stutterOn.getText(1.0f, 100), juceBool.getText(1.0f, 100));
    EXPECT_EQ(stutterOn.getText(0.0f, 100), juceBool.getText(0.0f, 100));
    auto& steps = parameter("stutterSteps");
    // An int reads as the bare whole number, with no unit.
    EXPECT_EQ(steps.getText(steps.convertTo0to1(7.0f), 100), "7");
}

TEST_F(ParameterLayoutTest, SwitchesHoldOnlyOffOrOnWhateverIsWritten)
{
    struct Case
    {
        float written;
        float held;
    };
    // Anything below 0.5 holds off and 0.5 upward holds on, including out-of-range writes (-3 off,
    // 7 on); NaN holds off.
    const Case cases[] = {{0.1448f, 0.0f}, {0.4999f, 0.0f},
                          {0.5f, 1.0f},    {0.9f, 1.0f},
                          {1.0f, 1.0f},    {-3.0f, 0.0f},
                          {7.0f, 1.0f},    {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const char* id : {"stutterOn", "stutterTails", "repeatOn", "tapeOn", "freezeOn", "diveOn",
                           "step0", "step15"})
    {
        auto& p = parameter(id);
        for (const auto& c : cases)
        {
            // From the other position first, so that a switch which kept its old value fails.
            p.setValueNotifyingHost(c.held > 0.5f ? 0.0f : 1.0f);
            p.setValueNotifyingHost(c.written);
            EXPECT_EQ(p.getValue(), c.held) << id << " written " << c.written;
            // The atomic the audio side reads must hold the snapped value too, not only getValue.
            EXPECT_EQ(processor.parameterState.getRawParameterValue(id)->load(), c.held)
                << id << " written " << c.written;
            // The switch's text follows the held value.
            EXPECT_EQ(p.getCurrentValueAsText(), c.held > 0.5f ? "On" : "Off") << id;
        }
    }

    // The saved state holds what the switch uses, and restores to exactly that.
    auto& stutterOn = parameter("stutterOn");
    // 0.7 is written before saving, so the state must already hold 1.
    stutterOn.setValueNotifyingHost(0.7f);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    stutterOn.setValueNotifyingHost(0.9f);
    processor.setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_EQ(stutterOn.getValue(), 1.0f);
}

TEST_F(ParameterLayoutTest, SwitchesReadTextsAsJuceBoolParametersDo)
{
    juce::AudioParameterBool plainBool({"x", 1}, "x", false);
    const juce::AudioProcessorParameter& juceBool = plainBool;
    const juce::AudioProcessorParameter& step = parameter("step4");
    // Case variants, digits, an empty string and a leading space; whatever JUCE's bool gives for
    // each, the step must give the same.
    for (const char* text :
         {"On", "on", "YES", "true", "Off", "no", "False", "1", "0", "2", "-1", "", "maybe", " on"})
        EXPECT_EQ(step.getValueForText(text), juceBool.getValueForText(text)) << '"' << text << '"';
    EXPECT_EQ(step.getAllValueStrings(), juceBool.getAllValueStrings());
    // Matches the on and off steps chosen in expectedRows.
    EXPECT_EQ(step.getDefaultValue(), 0.0f);
    EXPECT_EQ(parameter("step3").getDefaultValue(), 1.0f);
}

TEST(ValueTexts, FormatByUnit)
{
    struct Case
    {
        const char* unit;
        float value;
        const char* text;
    };
    // Semitones carry a sign and one decimal, though 0.04 reads 0.0 st unsigned; Hz stay whole
    // below 1000 (999.6 reads 1000 Hz), then switch to kHz with one decimal; seconds take two
    // decimals; ms take one below 10 and none from 10; unitless values read as percent, with 0.125
    // giving 12% and 0.135 giving 14%.
    const Case cases[] = {
        {"st", 12.0f, "+12.0 st"},  {"st", 0.1f, "+0.1 st"},      {"st", 0.0f, "0.0 st"},
        {"st", 0.04f, "0.0 st"},    {"st", -7.5f, "-7.5 st"},     {"Hz", 80.0f, "80 Hz"},
        {"Hz", 999.4f, "999 Hz"},   {"Hz", 999.6f, "1000 Hz"},    {"Hz", 1000.0f, "1.0 kHz"},
        {"Hz", 1500.0f, "1.5 kHz"}, {"Hz", 18000.0f, "18.0 kHz"}, {"dB", -5.5f, "-5.5 dB"},
        {"dB", 6.0f, "6.0 dB"},     {"dB", 0.0f, "0.0 dB"},       {"s", 0.5f, "0.50 s"},
        {"s", 4.0f, "4.00 s"},      {"ms", 3.0f, "3.0 ms"},       {"ms", 5.0f, "5.0 ms"},
        {"ms", 10.0f, "10 ms"},     {"ms", 350.0f, "350 ms"},     {"", 0.45f, "45%"},
        {"", 1.0f, "100%"},         {"", 0.125f, "12%"},          {"", 0.135f, "14%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueToText(c.value, c.unit), juce::String(c.text))
            << "unit '" << c.unit << "' value " << c.value;
}

TEST(ValueTexts, ParseByUnit)
{
    struct Case
    {
        const char* unit;
        const char* text;
        float value;
    };
    // Unitless text is read as percent, so 45 gives 0.45 and 0.45 gives 0.0045; k multiplies by
    // 1000 for Hz but not for ms; unreadable text gives 0; 1,5 gives 15.
    const Case cases[] = {
        {"", "45%", 0.45f},         {"", "45", 0.45f},       {"", "0.45", 0.0045f},
        {"", "loud", 0.0f},         {"Hz", "2k", 2000.0f},   {"Hz", "1.5 kHz", 1500.0f},
        {"Hz", "1.5 KHZ", 1500.0f}, {"Hz", "80 Hz", 80.0f},  {"ms", "2k", 2.0f},
        {"ms", "5.0 ms", 5.0f},     {"st", "+3.5 st", 3.5f}, {"st", "+12.0 st", 12.0f},
        {"dB", "-12 dB", -12.0f},   {"dB", "1,5", 15.0f},    {"s", "abc", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(textToValue(c.text, c.unit), c.value)
            << "unit '" << c.unit << "' text '" << c.text << "'";
}

// The texts reach hosts and knobs through the parameters themselves.
TEST_F(ParameterLayoutTest, ParametersUseTheirUnitTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // One row per unit kind, each written through the parameter's own text and read back through
    // it.
    const Case cases[] = {
        {"pitch", 12.0f, "+12.0 st"},      {"cutoff", 1500.0f, "1.5 kHz"},
        {"stutterSmooth", 5.0f, "5.0 ms"}, {"whisper", 0.45f, "45%"},
        {"outputDb", -6.0f, "-6.0 dB"},    {"tapeTime", 0.8f, "0.80 s"},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(c.id);
        EXPECT_EQ(p.getText(p.convertTo0to1(c.value), 100), juce::String(c.text)) << c.id;
        // Read back within 1e-3, since the value passes through the normalised range both ways.
        EXPECT_NEAR(p.convertFrom0to1(p.getValueForText(c.text)), c.value, 1e-3f) << c.id;
    }
    auto& cutoff = parameter("cutoff");
    // A bare k suffix also works through cutoff's skewed range, landing within 0.05 Hz of 2000.
    EXPECT_NEAR(cutoff.convertFrom0to1(cutoff.getValueForText("2k")), 2000.0f, 0.05f);
    // Out of range text is clamped by the range, not by the parser.
    EXPECT_FLOAT_EQ(cutoff.getValueForText("99k"), 1.0f);
}
