#include "PresetNames.h"

#include <cstring>

namespace morthwick::presetnames
{
namespace
{
constexpr size_t longestFileNameBytes = 255;

// Line breaks of every kind, tabs and the other control characters, which a preset box or a
// one-line field would draw as a break or as nothing.
bool breaksTheLine(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}
} // namespace

juce::String trimmed(const juce::String& name)
{
    return name.trim();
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
    juce::String shown;
    shown.preallocateBytes(size_t(longestName) * 4);
    auto source = name.getCharPointer();
    for (int i = 0; i < longestName && !source.isEmpty(); ++i)
    {
        const auto c = source.getAndAdvance();
        shown += juce::String::charToString(breaksTheLine(c) ? juce::juce_wchar(' ') : c);
    }
    return shown;
}
} // namespace morthwick::presetnames
