// The parameter table: every row reaches its own field and only it, the engine's and the
// performance strip's own starting values are the table's defaults, and the performance
// routing converts raw host values as the strip expects them.

#include "Parameters.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>

using namespace morthwick;

namespace
{
// The fields of the two blocks as plain bytes, to see which ones a write changed.
template <typename T> bool sameBytes(const T& a, const T& b)
{
    // Compares raw bytes, so a float field must match bit for bit; for example, 0.0f and -0.0f
    // count as different here.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A fresh engine per call keeps writes from earlier rows out of the check; only a copy of its
// params is returned.
EngineParams paramsAfterSetting(int index, float value)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->setParameterAt(index, value);
    return engine->params;
}
} // namespace

// A duplicate id would fail twice: the set at the end would be smaller than the row count, and the
// later row's lookup would not return its own index.
TEST(ParameterTable, IdsAreUniqueAndFoundAtTheirRow)
{
    std::set<std::string> ids;
    for (int i = 0; i < kParameterCount; ++i)
    {
        ids.insert(kParameters[i].id);
        EXPECT_EQ(findParameter(kParameters[i].id), i) << kParameters[i].id;
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kParameterCount));
    // Lookup is exact: no case folding, no prefix match, and an empty or null id also gives -1.
    EXPECT_EQ(findParameter("Pitch"), -1); // case-sensitive
    EXPECT_EQ(findParameter("pitc"), -1);
    EXPECT_EQ(findParameter(""), -1);
    EXPECT_EQ(findParameter(nullptr), -1);
}

TEST(ParameterTable, EveryRowIsConsistent)
{
    for (const ParameterDefinition& p : kParameters)
    {
        SCOPED_TRACE(p.id);
        const ParameterField& f = p.field;
        // Each bool adds 0 or 1, and a negative stepBit means the row has no step bit, so exactly
        // one destination means each row writes to a single place.
        const int destinations = (f.engineFloat != nullptr) + (f.engineChoice != nullptr) +
                                 (f.performanceSwitch != nullptr) +
                                 (f.performanceIndex != nullptr) + (f.performanceValue != nullptr) +
                                 (f.stepBit >= 0);
        EXPECT_EQ(destinations, 1);
        EXPECT_LT(p.minimum, p.maximum);
        EXPECT_GE(p.defaultValue, p.minimum);
        EXPECT_LE(p.defaultValue, p.maximum);
        if (p.kind == ParameterKind::Choice)
        {
            // A choice ranges from 0 to numChoices - 1; for example, a maximum of 3 needs 4
            // choices.
            EXPECT_EQ(p.numChoices, static_cast<int>(p.maximum) + 1);
            EXPECT_EQ(p.minimum, 0.0f);
        }
        else
        {
            EXPECT_EQ(p.numChoices, 0);
        }
        if (p.kind != ParameterKind::Float)
        {
            // Every kind except Float must default to a whole number, so 2.0 passes and 1.5 fails.
            EXPECT_EQ(p.defaultValue, std::round(p.defaultValue));
        }
        // A skewCentre of zero or below means no skew; any other value must lie strictly inside
        // the range.
        if (p.skewCentre > 0.0f)
        {
            EXPECT_GT(p.skewCentre, p.minimum);
            EXPECT_LT(p.skewCentre, p.maximum);
        }
    }
}

// An engine used on its own starts where a fresh layout starts, except the step pattern,
// which the performance strip keeps as its own.
TEST(ParameterTable, EngineAndStripStartAtTheTableDefaults)
{
    // A default-constructed block is compared with the table, so a changed default on either side
    // fails here.
    const EngineParams params;
    const PerformanceEffects strip;
    uint16_t layoutSteps = 0;
    for (const ParameterDefinition& p : kParameters)
    {
        SCOPED_TRACE(p.id);
        const ParameterField& f = p.field;
        if (f.engineFloat != nullptr)
        {
            EXPECT_EQ(params.*f.engineFloat, p.defaultValue);
        }
        if (f.engineChoice != nullptr)
        {
            EXPECT_EQ(params.*f.engineChoice, static_cast<int32_t>(p.defaultValue));
        }
        if (f.performanceSwitch != nullptr)
        {
            // A switch reads its default as on when it is above 0.5, so a default of 1.0 expects
            // true.
            EXPECT_EQ(strip.*f.performanceSwitch, p.defaultValue > 0.5f);
        }
        if (f.performanceIndex != nullptr)
        {
            EXPECT_EQ(strip.*f.performanceIndex, static_cast<int32_t>(p.defaultValue));
        }
        if (f.performanceValue != nullptr)
        {
            EXPECT_EQ(strip.*f.performanceValue, p.defaultValue);
        }
        // Builds the step mask that the step rows' defaults describe, one bit per row whose
        // default is above 0.5.
        if (f.stepBit >= 0 && p.defaultValue > 0.5f)
            layoutSteps = static_cast<uint16_t>(layoutSteps | (1u << f.stepBit));
    }
    EXPECT_EQ(strip.stepMask, 0x6C6C);
    // The strip's starting mask 0x6C6C must differ from the mask the table defaults build.
    EXPECT_NE(layoutSteps, strip.stepMask);
}

// The voice-chain parameters and the fields they must reach, written out here on their own.
struct ExpectedField
{
    const char* id;
    float EngineParams::*floatField;
    // In each entry exactly one of the two member pointers is set, and it says whether the
    // parameter is a float or a choice.
    int32_t EngineParams::*choiceField;
};
using P = EngineParams;
// Written by hand rather than taken from the table, so a row wired to the wrong member is caught;
// the count check at the end of the test needs this list to cover every engine row.
const ExpectedField expectedFields[] = {
    {"inputDb", &P::inputDb, nullptr},
    {"pitch", &P::pitch, nullptr},
    {"formant", &P::formant, nullptr},
    {"whisper", &P::whisper, nullptr},
    {"layerPitch", &P::layerPitch, nullptr},
    {"layerFormant", &P::layerFormant, nullptr},
    {"layerLevel", &P::layerLevel, nullptr},
    {"growl", &P::growl, nullptr},
    {"rasp", &P::rasp, nullptr},
    {"ringMix", &P::ringMix, nullptr},
    {"ringFreq", &P::ringFreq, nullptr},
    {"distType", nullptr, &P::distType},
    {"distDrive", &P::distDrive, nullptr},
    {"filterType", nullptr, &P::filterType},
    {"cutoff", &P::cutoff, nullptr},
    {"resonance", &P::resonance, nullptr},
    {"wobble", &P::wobble, nullptr},
    {"legion", &P::legion, nullptr},
    {"legionSpread", &P::legionSpread, nullptr},
    {"reverseMix", &P::reverseMix, nullptr},
    {"reverseLength", &P::reverseLength, nullptr},
    {"delayMix", &P::delayMix, nullptr},
    {"delayTime", &P::delayTime, nullptr},
    {"delayFeedback", &P::delayFeedback, nullptr},
    {"delayType", nullptr, &P::delayType},
    {"reverbMix", &P::reverbMix, nullptr},
    {"reverbSize", &P::reverbSize, nullptr},
    {"lofi", &P::lofi, nullptr},
    {"lofiNoise", &P::lofiNoise, nullptr},
    {"mix", &P::mix, nullptr},
    {"outputDb", &P::outputDb, nullptr},
};

TEST(ParameterTable, EachVoiceParameterSetsItsOwnFieldAndNoOther)
{
    const EngineParams fresh;
    for (const ExpectedField& e : expectedFields)
    {
        SCOPED_TRACE(e.id);
        const int index = findParameter(e.id);
        ASSERT_GE(index, 0);
        EXPECT_TRUE(kParameters[index].field.isEngine());
        // The expected block is the fresh one with only the target field changed, so any stray
        // write elsewhere breaks the byte match.
        EngineParams expected = fresh;
        if (e.floatField != nullptr)
            expected.*e.floatField = 0.375f;
        else
            expected.*e.choiceField = 2;
        // A choice gets 1.6 and must be stored as the rounded value 2, which matches the expected
        // field set just above.
        const float value = e.floatField != nullptr ? 0.375f : 1.6f; // a choice rounds to 2
        EXPECT_TRUE(sameBytes(paramsAfterSetting(index, value), expected));
        auto byId = std::make_unique<VoiceEngine>();
        // The lookup by id must land on the same field as the write by index.
        byId->setParameter(e.id, value);
        EXPECT_TRUE(sameBytes(byId->params, expected));
    }

    // The rest are performance parameters: they do not reach the voice chain.
    int engineRows = 0;
    for (int i = 0; i < kParameterCount; ++i)
    {
        SCOPED_TRACE(kParameters[i].id);
        if (kParameters[i].field.isEngine())
        {
            ++engineRows;
            continue;
        }
        // Writing 1.0 to a performance row must leave the voice parameters byte-identical to a
        // fresh engine.
        EXPECT_TRUE(sameBytes(paramsAfterSetting(i, 1.0f), fresh));
        auto byId = std::make_unique<VoiceEngine>();
        byId->setParameter(kParameters[i].id, 1.0f);
        EXPECT_TRUE(sameBytes(byId->params, fresh));
    }
    // With 31 hand-listed entries, this proves there are exactly 31 engine rows and each one was
    // checked above.
    EXPECT_EQ(engineRows, static_cast<int>(std::size(expectedFields)));
}

TEST(ParameterTable, PerformanceRoutingConvertsRawValues)
{
    // Every id looked up in this test must exist, since the row index is used directly.
    const auto parameter = [](const char* id) -> const ParameterDefinition&
    { return kParameters[findParameter(id)]; };
    PerformanceEffects strip;
    // The switch turns on only strictly above 0.5: 0.5 stays off and 0.51 turns it on.
    applyPerformanceParameter(strip, parameter("stutterOn"), 0.5f);
    EXPECT_FALSE(strip.stutterOn);
    applyPerformanceParameter(strip, parameter("stutterOn"), 0.51f);
    EXPECT_TRUE(strip.stutterOn);
    applyPerformanceParameter(strip, parameter("stutterOn"),
                              std::numeric_limits<float>::quiet_NaN());
    // NaN is not above 0.5, yet the switch stays on: a NaN leaves the previous state as it was.
    EXPECT_TRUE(strip.stutterOn);

    applyPerformanceParameter(strip, parameter("stutterRate"), 4.0f);
    EXPECT_EQ(strip.stutterRate, 4);
    applyPerformanceParameter(strip, parameter("repeatLength"), 3.0f);
    EXPECT_EQ(strip.repeatLength, 3);
    applyPerformanceParameter(strip, parameter("stutterSteps"), 7.0f);
    EXPECT_EQ(strip.stutterSteps, 7);
    applyPerformanceParameter(strip, parameter("stutterSteps"), 1.0e30f);
    // A value as large as 1e30 ends up as 2000000000 rather than an overflowed integer.
    EXPECT_EQ(strip.stutterSteps, 2000000000);

    applyPerformanceParameter(strip, parameter("diveAmount"), -7.5f);
    EXPECT_EQ(strip.diveAmount, -7.5f);
    applyPerformanceParameter(strip, parameter("freezeMix"), 0.25f);
    EXPECT_EQ(strip.freezeMix, 0.25f);

    strip.stepMask = 0x0000;
    // Each stepN row writes bit N of 0xA5C3, so getting the pattern back proves each row maps to
    // its own bit.
    for (int i = 0; i < 16; ++i)
        applyPerformanceParameter(strip, parameter(("step" + std::to_string(i)).c_str()),
                                  (0xA5C3 >> i) & 1 ? 1.0f : 0.0f);
    EXPECT_EQ(strip.stepMask, 0xA5C3);
    applyPerformanceParameter(strip, parameter("step15"), 0.0f);
    applyPerformanceParameter(strip, parameter("step2"), 1.0f);
    // Clearing bit 15 gives 0xA5C3 & ~0x8000 = 0x25C3, and setting bit 2 then gives 0x25C7; the
    // other bits are untouched.
    EXPECT_EQ(strip.stepMask, 0x25C7);

    // An engine parameter leaves the strip alone.
    const PerformanceEffects before = strip;
    // Routing an engine row through the strip must be a no-op; the three fields checked below
    // stand for the strip.
    applyPerformanceParameter(strip, parameter("pitch"), 3.0f);
    applyPerformanceParameter(strip, parameter("distType"), 3.0f);
    EXPECT_EQ(strip.stepMask, before.stepMask);
    EXPECT_EQ(strip.stutterRate, before.stutterRate);
    EXPECT_EQ(strip.diveAmount, before.diveAmount);
}

// A program change keeps the input gain and the performance strip; a preset keeps only the
// input gain. Written out here by ID rather than derived from the rows.
TEST(ParameterTable, LoadsKeepTheInputGainAndProgramsTheStrip)
{
    struct Case
    {
        const char* id;
        bool keptByProgram;
        bool keptByPreset;
    };
    // "Input" differs from a real id only in case, and together with the empty id it must be kept
    // by neither kind of load.
    for (const Case c :
         {Case{"inputDb", true, true}, Case{"pitch", false, false}, Case{"outputDb", false, false},
          Case{"mix", false, false}, Case{"distType", false, false}, Case{"stutterOn", true, false},
          Case{"stutterRate", true, false}, Case{"stutterSteps", true, false},
          Case{"step0", true, false}, Case{"step15", true, false}, Case{"diveTime", true, false},
          Case{"Input", false, false}, Case{"", false, false}})
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(isKeptBy(c.id, SoundLoad::Program), c.keptByProgram);
        EXPECT_EQ(isKeptBy(c.id, SoundLoad::Preset), c.keptByPreset);
    }
    // A null id counts as not kept.
    EXPECT_FALSE(isKeptBy(nullptr, SoundLoad::Program));

    int keptByPrograms = 0;
    int keptByPresets = 0;
    for (const ParameterDefinition& p : kParameters)
    {
        SCOPED_TRACE(p.id);
        const bool isInputGain = std::strcmp(p.id, "inputDb") == 0;
        // A program load keeps the input gain and every row that is not an engine row.
        EXPECT_EQ(p.isKeptBy(SoundLoad::Program), isInputGain || !p.field.isEngine());
        keptByPrograms += p.isKeptBy(SoundLoad::Program);
        keptByPresets += p.isKeptBy(SoundLoad::Preset);
    }
    // Given the check above, 34 means 33 performance rows plus the input gain; with 31 engine rows
    // that makes 64 rows in all.
    EXPECT_EQ(keptByPrograms, 34);
    // A preset keeps exactly one row, the input gain.
    EXPECT_EQ(keptByPresets, 1);
}
