#pragma once

// Names as a user may type or paste them, one of each class of character, and the name each
// must be kept as: a character XML 1.0 cannot carry (the C0 controls but tab, CR and LF, U+FFFE
// and U+FFFF), and any control or line break, as a space; everything else as it was. The long
// one is cut where the SAVE field cuts it.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace morthwick::test
{
struct NameCase
{
    std::string what;
    juce::String typed;
    juce::String kept;
};

inline juce::String verseWith(juce::juce_wchar c)
{
    return "Verse" + juce::String::charToString(c) + "Take 2";
}

inline std::vector<NameCase> nameCases()
{
    const juce::String spaced = "Verse Take 2";
    std::vector<NameCase> cases;
    for (const juce::juce_wchar c :
         {0x01, 0x08, 0x0b, 0x0c, 0x0e, 0x1f, 0xfffe, 0xffff, 0x09, 0x7f, 0x85})
        cases.push_back({"U+" + juce::String::toHexString(int(c)).paddedLeft('0', 4).toStdString(),
                         verseWith(c), spaced});
    cases.push_back({"CR LF", "Verse\r\nTake 2", "Verse  Take 2"});
    for (const juce::juce_wchar c : {0xfffd, 0xe000, 0x1f608, 0x10ffff})
        cases.push_back({"U+" + juce::String::toHexString(int(c)).toUpperCase().toStdString(),
                         verseWith(c), verseWith(c)});
    const auto devil = juce::String::charToString(0x1f608);
    const auto long300 = juce::String::repeatedString(devil, 75);
    cases.push_back({"300 bytes of UTF-8", long300, long300.substring(0, 60)});
    return cases;
}
} // namespace morthwick::test
