// The preset list's order: the sort keys compare as the framework's natural, case-blind
// comparison does for every pair, names sharing long beginnings among them, and the sorted
// listing follows it.

#include "PresetOrder.h"
#include "MorthwickProcessor.h"
#include "PresetNames.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Pieces a name is made of: letters of both cases (and ones whose case folds oddly), digits and
// leading zeros, runs of spaces and other white space, punctuation and characters beyond ASCII.
const char* const pieces[]{"a",
                           "A",
                           "b",
                           "B",
                           "z",
                           " ",
                           "  ",
                           "\t",
                           "0",
                           "1",
                           "9",
                           "00",
                           "10",
                           "07",
                           "-",
                           ".",
                           "_",
                           "(",
                           "é",
                           "É",
                           "\xc4\xb1",
                           "I",
                           "\xc3\x9f",
                           "\xe2\x98\xa0",
                           "\xe3\x80\x80",
                           "\xc2\xa0",
                           "\xef\xbf\xbd",
                           "\xf0\x9f\x98\x88"};

juce::String randomName(juce::Random& random)
{
    static const juce::String shared[]{"", "Verse ",
                                       juce::String::repeatedString("Verse 1 ", 25) + "x"};
    auto name = shared[random.nextInt(3)];
    const int length = random.nextInt(7);
    for (int i = 0; i < length; ++i)
        name +=
            juce::String(juce::CharPointer_UTF8(pieces[random.nextInt(int(std::size(pieces)))]));
    return name;
}
} // namespace

TEST(PresetOrder, KeysCompareAsTheNaturalComparisonDoes)
{
    juce::Random random(34);
    std::vector<juce::String> names;
    for (int i = 0; i < 600; ++i)
        names.push_back(randomName(random));
    std::vector<morthwick::PresetSortKey> keys;
    for (const auto& name : names)
        keys.push_back(morthwick::presetSortKey(name));

    int mismatches = 0;
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j)
        {
            const int expected = sign(names[i].compareNatural(names[j], false));
            const int got = sign(morthwick::comparePresetSortKeys(keys[i], keys[j]));
            if (expected != got && ++mismatches <= 10)
                ADD_FAILURE() << "\"" << names[i] << "\" against \"" << names[j] << "\": " << got
                              << ", expected " << expected;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(PresetOrder, SortedFilesFollowTheComparison)
{
    juce::Random random(35);
    juce::Array<juce::File> files;
    for (int i = 0; i < 2000; ++i)
        files.add(
            juce::File("/presets/" + randomName(random).replaceCharacter('/', '_') + ".morthwick"));
    const auto unsorted = files;
    morthwick::sortPresetFiles(files);

    ASSERT_EQ(files.size(), unsorted.size());
    for (const auto& file : unsorted)
        EXPECT_TRUE(files.contains(file));
    for (int i = 1; i < files.size(); ++i)
        EXPECT_FALSE(MorthwickProcessor::compareUserPresetFiles(files[i], files[i - 1]))
            << files[i - 1].getFileName() << " before " << files[i].getFileName();
}

// Every code point, cleaned as a name entering the program is, goes into a preset's XML and
// comes back out of the reader as it went in; only controls, line breaks and what XML cannot
// carry became spaces.
TEST(PresetNames, EveryCodePointCleanedReadsBackAsWritten)
{
    constexpr juce::juce_wchar run = 64;
    for (juce::juce_wchar first = 1; first <= 0x10ffff; first += run)
    {
        std::vector<juce::juce_wchar> characters;
        for (juce::juce_wchar c = first; c < first + run && c <= 0x10ffff; ++c)
            characters.push_back(c);
        characters.push_back(0);
        const juce::String name(juce::CharPointer_UTF32(characters.data()));
        const auto cleaned = morthwick::presetnames::cleaned(name);
        ASSERT_EQ(cleaned.length(), name.length()) << std::hex << first;

        for (int i = 0; i < name.length(); ++i)
        {
            const auto c = name[i];
            const bool unfit = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
                               (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff;
            ASSERT_EQ(cleaned[i], unfit ? juce::juce_wchar(' ') : c) << std::hex << c;
        }

        juce::XmlElement root("MorthwickPreset");
        root.setAttribute("name", cleaned);
        juce::MemoryOutputStream text;
        root.writeTo(text);
        const auto document = morthwick::readParameterDocument(text.toUTF8(), {"name"});
        ASSERT_TRUE(document.has_value()) << "refused, from U+" << std::hex << first;
        const auto* read = document->rootAttribute("name");
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(*read, cleaned) << "from U+" << std::hex << first;
    }
}
