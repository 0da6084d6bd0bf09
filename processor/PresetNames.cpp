#include "PresetNames.h"

#include <cstring>
#include <limits>
#include <vector>

namespace morthwick::presetnames
{
namespace
{
constexpr size_t longestFileNameBytes = 255;

// Line breaks of every kind, tabs and the other control characters, which a preset box or a
// one-line field would draw as a break or as nothing, and what XML 1.0 cannot hold at all: the
// framework writes such a character as a reference that every reader refuses, which makes the
// whole file or host state unreadable.
bool isUnfit(juce::juce_wchar c)
{
    const bool breaksTheLine = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    const bool notXml = (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff || c > 0x10ffff;
    return breaksTheLine || notXml;
}

// The name's characters, each unfit one as a space, up to mostCharacters of them. A name that
// needs no change (nearly every one) is given back without being put together again: the preset
// list shows thousands of names.
juce::String cleanedUpTo(const juce::String& name, int mostCharacters)
{
    int count = 0;
    bool fit = true;
    for (auto p = name.getCharPointer(); count < mostCharacters && !p.isEmpty(); ++count)
        fit = !isUnfit(p.getAndAdvance()) && fit;
    if (fit)
        return count < mostCharacters ? name : name.substring(0, count);

    std::vector<juce::juce_wchar> characters;
    characters.reserve(size_t(count) + 1);
    auto p = name.getCharPointer();
    for (int i = 0; i < count; ++i)
    {
        const auto c = p.getAndAdvance();
        characters.push_back(isUnfit(c) ? juce::juce_wchar(' ') : c);
    }
    characters.push_back(0);
    return juce::String(juce::CharPointer_UTF32(characters.data()));
}
} // namespace

juce::String cleaned(const juce::String& name)
{
    return cleanedUpTo(name, std::numeric_limits<int>::max());
}

juce::String trimmed(const juce::String& name)
{
    return cleaned(name).trim();
}

juce::String typed(const juce::String& name)
{
    return trimmed(name).substring(0, longestName).trimEnd();
}

juce::String fileNameFor(const juce::String& name)
{
    auto fileName = juce::File::createLegalFileName(trimmed(name));
    const auto extensionBytes = std::strlen(extension);
    if (fileName.getNumBytesAsUTF8() + extensionBytes <= longestFileNameBytes)
        return fileName;

    // Cut by whole characters: the framework's own limit counts characters, and one character
    // may take four bytes.
    while (fileName.isNotEmpty() &&
           fileName.getNumBytesAsUTF8() + extensionBytes > longestFileNameBytes)
        fileName = fileName.dropLastCharacters(1);
    return fileName.trimEnd();
}

bool canBeSaved(const juce::String& name)
{
    return trimmed(name).isNotEmpty() && fileNameFor(name).trim().isNotEmpty();
}

juce::String fromOutside(const juce::String& name)
{
    // Looks at no more of a long name than is kept, so a name of a megabyte costs nothing.
    return cleanedUpTo(name, longestName);
}
} // namespace morthwick::presetnames
