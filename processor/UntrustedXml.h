#pragma once

// Reading of XML that comes from outside the program (shared preset files, host projects).

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace morthwick
{
// A parameter value read from a saved state or a preset file: a stored "nan" or "inf" would
// reach the engine and silence it, and so would a number too large for a float.
inline bool isUsableValue(double value)
{
    return std::isfinite(value) && std::abs(value) <= double(std::numeric_limits<float>::max());
}

// How much of a document the parser takes before it gives up. A document this program writes
// has 65 elements, two levels and at most three attributes on an element; the limits leave wide
// room above that while keeping the time spent on it small.
struct UntrustedXmlLimits
{
    size_t mostBytes = 16 * 1024 * 1024;
    int deepestNesting = 32;
    int mostElements = 100000;
    int mostAttributesPerElement = 256;
};

// One PARAM element directly inside the root (its name in any case): the two attributes a
// parameter is given by.
struct ParameterElement
{
    std::optional<juce::String> id;
    std::optional<juce::String> value;
};

// What the program reads of a host state or a preset: the root's name, those of its attributes
// that were asked for, and the PARAM elements, each in document order.
struct ParameterDocument
{
    juce::String rootName;
    // Each attribute found, with the name it was asked for by (one of the caller's names).
    std::vector<std::pair<const char*, juce::String>> rootAttributes;
    std::vector<ParameterElement> parameters;

    // The value of the asked-for attribute of this name, or nothing when the root lacks it.
    const juce::String* rootAttribute(const char* name) const;
};

// Parses a document that may have been made to harm the program, keeping only the parts named
// above, straight from the parser: every other element and attribute is passed over without
// being stored, so no name from the text reaches the framework (which keeps each name it is
// given in one global, sorted pool, a cost that grows with the square of their number).
// Anything that is not well-formed, goes beyond the limits, or has a document type declaration
// (whose entities could expand without bound or name other files) gives nothing. Nothing
// outside the text is ever read. What follows the root element is not looked at. The names
// asked for are kept in the document, so they must outlive it (string literals do).
std::optional<ParameterDocument>
readParameterDocument(const juce::String& text,
                      std::initializer_list<const char*> rootAttributeNames,
                      const UntrustedXmlLimits& limits = {});

// Reads a whole file that anyone may have put in its place: only a regular file is read (not a
// pipe or a device, which could block or never end), the file is opened so that opening cannot
// block, and no more than mostBytes are read. False, with data left empty, when the file is
// missing, is something else, cannot be read, or is larger than mostBytes.
bool readUntrustedFile(const juce::File& file, size_t mostBytes, juce::MemoryBlock& data);
} // namespace morthwick
