#pragma once

// Parsing of XML that comes from outside the program (shared preset files, host projects).

#include <juce_core/juce_core.h>

namespace morthwick
{
// A document type declaration lets the parser open files the document names and expand
// entities without bound; no document this program writes has one, so any such text is refused.
inline bool hasDocumentTypeDeclaration(const juce::String& text)
{
    return text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY");
}

// Parses from the text alone, so nothing outside the text is ever read.
inline std::unique_ptr<juce::XmlElement> parseUntrustedXml(const juce::String& text)
{
    if (hasDocumentTypeDeclaration(text))
        return nullptr;
    juce::XmlDocument document(text);
    return document.getDocumentElement();
}
} // namespace morthwick
