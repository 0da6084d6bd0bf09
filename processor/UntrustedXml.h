#pragma once

// Reading of XML that comes from outside the program (shared preset files, host projects).

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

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
// room above that while keeping the tree, and the time spent on it, small.
struct UntrustedXmlLimits
{
    size_t mostBytes = 16 * 1024 * 1024;
    int deepestNesting = 32;
    int mostElements = 100000;
    int mostAttributesPerElement = 256;
};

// Parses a document that may have been made to harm the program. Anything that is not
// well-formed, goes beyond the limits, or has a document type declaration (whose entities could
// expand without bound or name other files) gives no element. Nothing outside the text is ever
// read. What follows the root element is not looked at, and text between elements, which this
// program never reads, is left out of the tree.
std::unique_ptr<juce::XmlElement> parseUntrustedXml(const juce::String& text,
                                                    const UntrustedXmlLimits& limits = {});

// Reads a whole file that anyone may have put in its place: only a regular file is read (not a
// pipe or a device, which could block or never end), the file is opened so that opening cannot
// block, and no more than mostBytes are read. False, with data left empty, when the file is
// missing, is something else, cannot be read, or is larger than mostBytes.
bool readUntrustedFile(const juce::File& file, size_t mostBytes, juce::MemoryBlock& data);
} // namespace morthwick
