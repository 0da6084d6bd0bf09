// Each factory program's sound against its committed fingerprint, so that a change anywhere
// in the chain that alters how a program sounds is noticed. When the change is intended,
// scripts/make-fingerprints.sh writes new fingerprints.

#include "ProcessorHarness.h"
#include "SoundFingerprint.h"

#include <gtest/gtest.h>

using namespace morthwick::test;

namespace
{
juce::File fingerprintFolder()
{
    // The base folder comes from the MORTHWICK_FIXTURES_DIR build definition, and the reference
    // files sit in its "fingerprints" child.
    return juce::File(juce::String(MORTHWICK_FIXTURES_DIR)).getChildFile("fingerprints");
}

// Lists at most 12 differences, one per indented line; with 20 differences it shows the first 12
// and then "... 8 more", so a failure message stays short.
std::string describe(const std::vector<std::string>& differences)
{
    std::string text;
    for (size_t i = 0; i < differences.size() && i < 12; ++i)
        text += "  " + differences[i] + "\n";
    if (differences.size() > 12)
        text += "  ... " + std::to_string(differences.size() - 12) + " more\n";
    return text;
}

class ProgramFingerprint : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(ProgramFingerprint, FreshRenderMatchesTheCommittedFingerprint)
{
    const int program = GetParam();
    const auto file = fingerprintFolder().getChildFile(fingerprintFileName(program));
    SoundFingerprint reference;
    // Stops before rendering when the file cannot be parsed; fromText also rejects a file whose
    // band edges differ from the current ones.
    ASSERT_TRUE(fromText(file.loadFileAsString().toStdString(), reference))
        << file.getFullPathName() << " is missing or unreadable; scripts/make-fingerprints.sh "
        << "writes it";
    // Catches a file written for one program but stored under another program's name.
    ASSERT_EQ(reference.program, program);

    const auto fresh = renderFingerprint(program);
    const auto differences = compareFingerprints(reference, fresh);
    EXPECT_TRUE(differences.empty()) << "program " << program << " sounds different:\n"
                                     << describe(differences);
}

// Runs programs 0 to 16 (the upper bound is exclusive), so a new factory program needs this bound
// raised and its own reference file.
INSTANTIATE_TEST_SUITE_P(FactoryPrograms, ProgramFingerprint, ::testing::Range(0, 17));

TEST(Fingerprint, RenderIsRepeatable)
{
    // Two separate processors on the same program must give exactly equal series, with no
    // tolerance.
    const auto first = renderFingerprint(15);
    const auto second = renderFingerprint(15);
    // Two empty renders, as when the speech fixture is missing, would compare equal; this stops
    // that from passing.
    ASSERT_FALSE(first.rmsLeftDb.empty());
    EXPECT_EQ(first.rmsLeftDb, second.rmsLeftDb);
    EXPECT_EQ(first.rmsRightDb, second.rmsRightDb);
    EXPECT_EQ(first.bandDb, second.bandDb);
}

TEST(Fingerprint, SurvivesItsOwnTextForm)
{
    const auto original = renderFingerprint(2);
    SoundFingerprint parsed;
    // Storing values to two decimals must keep every one of them within the comparison tolerances.
    ASSERT_TRUE(fromText(toText(original, "Tibbet's Playhouse"), parsed));
    EXPECT_TRUE(compareFingerprints(original, parsed).empty());
}

// The tolerances are only worth having if small changes of sound fall outside them.
TEST(Fingerprint, CatchesSmallChangesOfSound)
{
    const auto reference = renderFingerprint(1); // "Demon"
    const std::vector<std::pair<const char*, float>> tweaks{
        {"outputDb", -3.5f}, // 2 dB louder
        {"cutoff", 4500.0f}, // darker
        {"reverbMix", 0.3f}, // more room
        {"pitch", -11.0f},   // a semitone higher
        {"growl", 0.9f},     {"delayMix", 0.15f},
    };
    for (const auto& tweak : tweaks)
    {
        // Each tweak is applied alone on top of program 1, so any difference comes from that one
        // parameter.
        const auto changed = renderFingerprint(1, {tweak});
        EXPECT_FALSE(compareFingerprints(reference, changed).empty())
            << tweak.first << " = " << tweak.second << " went unnoticed";
    }
}

TEST(Fingerprint, ProgramsAreToldApart)
{
    const auto clean = renderFingerprint(0);
    // Every other program is compared with program 0; one that matched it would not be told apart
    // by its own fingerprint either.
    for (int program = 1; program < 17; ++program)
        EXPECT_FALSE(compareFingerprints(clean, renderFingerprint(program)).empty())
            << "program " << program << " looks like Init (Clean)";
}
