#pragma once

// Preset file names as they come in packs unzipped from other systems: some are UTF-8, some are
// not (Latin-1 bytes, damaged or forbidden sequences). Each is given as its bytes, with the
// extension.

#include <string>
#include <vector>

namespace morthwick::test
{
struct RawFileName
{
    const char* what;
    std::string bytes;
    bool isUtf8;
};

inline std::vector<RawFileName> presetFileNamesFromElsewhere()
{
    return {
        {"UTF-8 with an accent", "Voil\xc3\xa0 Choir.morthwick", true},
        {"three-byte UTF-8", "\xe2\x98\xa0 Skull.morthwick", true},
        {"four-byte UTF-8", "\xf0\x9f\x98\x88 Imp.morthwick", true},
        {"plain ASCII", "Plain.morthwick", true},
        {"Latin-1: a lone 0xE0", "Voil\xe0 Choir.morthwick", false},
        {"Latin-1 at the very end", "Caf\xe9.morthwick", false},
        {"a stray continuation byte", "\x80 Stray.morthwick", false},
        {"a byte UTF-8 never uses", "\xff Never.morthwick", false},
        {"a sequence cut short", "Cut \xe2\x82.morthwick", false},
        {"an overlong slash", "\xc0\xaf Slash.morthwick", false},
        {"an overlong three-byte form", "\xe0\x80\xaf Long.morthwick", false},
        {"a UTF-16 surrogate", "\xed\xa0\x80 Half.morthwick", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80 Big.morthwick", false},
    };
}
} // namespace morthwick::test
