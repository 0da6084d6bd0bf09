#pragma once

// Parsing of XML that comes from outside the program (shared preset files, host projects).

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace morthwick
{
// A parameter value read from a saved state or a preset file: a stored "nan" or "inf" would
// reach the engine and silence it, and so would a number too large for a float.
inline bool isUsableValue(double value)
{
    return std::isfinite(value) && std::abs(value) <= double(std::numeric_limits<float>::max());
}

// A document type declaration lets the parser open files the document names and expand
// entities without bound; no document this program writes has one, so any such text is refused.
inline bool hasDocumentTypeDeclaration(const juce::String& text)
{
    return text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY");
}

// Two shapes of text that the framework's parser cannot take: it descends once per nested
// element, so a few hundred thousand nested tags overflow the stack; and a processing
// instruction ("<?...?>") inside an element followed by text makes it loop forever. No
// document this program writes goes deeper than two levels or has an instruction after its
// declaration. The scan counts opening and closing tags outside quoted attribute values,
// comments and CDATA sections, as the parser reads them.
inline bool hasUnparseableStructure(const juce::String& text, int deepestNesting)
{
    const auto skipPast = [](juce::String::CharPointerType& p, const char* end)
    {
        const auto found = p.indexOf(juce::CharPointer_ASCII(end));
        if (found < 0)
            return false;
        p += found + int(std::strlen(end));
        return true;
    };

    int depth = 0;
    bool insideRoot = false;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;
        if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) == 0)
        {
            if (!skipPast(p, "-->"))
                return false;
            continue;
        }
        if (p.compareUpTo(juce::CharPointer_ASCII("![CDATA["), 8) == 0)
        {
            if (!skipPast(p, "]]>"))
                return false;
            continue;
        }
        if (*p == '?' && insideRoot)
            return true;
        if (*p == '?' || *p == '!')
        {
            if (!skipPast(p, ">"))
                return false;
            continue;
        }

        const bool closing = *p == '/';
        insideRoot = true;
        if (!closing && ++depth > deepestNesting)
            return true;

        // The rest of the tag, where a quoted value may hold any character.
        juce::juce_wchar quote = 0, last = 0;
        while (!p.isEmpty())
        {
            // The parser gives up on a tag at a stray '<' and reads on from there.
            if (quote == 0 && *p == '<')
                break;
            const auto c = p.getAndAdvance();
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                if (closing || last == '/')
                    depth = std::max(0, depth - 1);
                break;
            }
            if (!juce::CharacterFunctions::isWhitespace(c))
                last = c;
        }
    }
    return false;
}

constexpr int deepestUntrustedNesting = 32;

// Parses from the text alone, so nothing outside the text is ever read.
inline std::unique_ptr<juce::XmlElement> parseUntrustedXml(const juce::String& text)
{
    if (hasDocumentTypeDeclaration(text) || hasUnparseableStructure(text, deepestUntrustedNesting))
        return nullptr;
    juce::XmlDocument document(text);
    return document.getDocumentElement();
}
} // namespace morthwick
