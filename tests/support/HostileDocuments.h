#pragma once

// Documents made to harm an XML reader, for the tests of preset files and host states: each
// shape once brought the program down or froze it. Every hostile shape is under the 1 MiB
// preset limit, so a preset file of it is read and reaches the parser; the documents of
// distinct names go up to the limit they are made for.

#include "UntrustedXml.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace morthwick::test
{
struct HostileDocument
{
    const char* what;
    std::string text;
};

// The text in the byte layout a host hands back to the plug-in as its saved state.
inline juce::MemoryBlock wrapAsHostState(const std::string& text)
{
    juce::MemoryBlock block;
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian(juce::uint32(0x21324356));
    const juce::uint32 length = juce::ByteOrder::swapIfBigEndian(juce::uint32(text.size()));
    block.append(&magic, 4);
    block.append(&length, 4);
    block.append(text.data(), text.size());
    block.append("", 1);
    return block;
}

inline std::string repeated(const std::string& piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Each shape with the given root element (the preset's or the host state's).
inline std::vector<HostileDocument> hostileDocuments(const std::string& root)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::string start = declaration + "<" + root + " name=\"Hostile\"";
    return {
        // A value without its opening quote, then nesting far beyond any stack.
        {"deep nesting after a broken attribute",
         start + "><PARAM value=.0\"/>" + repeated("<a>", 300000)},
        {"a well-formed nest far deeper than the limit",
         start + ">" + repeated("<a>", 100000) + repeated("</a>", 100000) + "</" + root + ">"},
        {"hundreds of thousands of siblings",
         start + ">" + repeated("<a/>", 250000) + "</" + root + ">"},
        // An attribute whose value lacks its opening quote, then an instruction and text.
        {"a processing instruction after a broken attribute",
         start + "><PARAM id=x\"<?a?>b\"/></" + root + ">"},
        // A stray byte ends a tag's name, and a quote follows no "=".
        {"a processing instruction after a stray byte",
         start + "><PARAM`id=\"ste<?a?>p5\" value=\"0.0\"/></" + root + ">"},
        {"entities that expand without bound",
         declaration + "<!DOCTYPE " + root + " [<!ENTITY a \"aaaaaaaaaa\">" +
             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;\">" +
             "]><" + root + " name=\"&c;\"/>"},
        {"thousands of attributes on one element",
         [&]
         {
             std::string text = "<" + root;
             for (int i = 0; i < 5000; ++i)
                 text += " a" + std::to_string(i) + "=\"1\"";
             return text + "/>";
         }()},
    };
}

// The i-th of a run of distinct names, as short as they come: a ... Z, aa ... ZZ, aaa ...
inline std::string distinctName(size_t i)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name;
    for (++i; i > 0; i = (i - 1) / 52)
        name += letters[(i - 1) % 52];
    return name;
}

struct DistinctNames
{
    std::string what;
    std::string text;
};

// A document of the given root with as many distinct names as fit under the size and element
// limits, either as attributes (as many on an element as the parser takes) or as elements of
// their own, and the parameter given last: read through, it is set.
inline DistinctNames distinctNamesDocument(const std::string& root, bool asAttributes,
                                           size_t mostBytes, const std::string& lastParameter)
{
    const morthwick::UntrustedXmlLimits limits;
    const std::string end = lastParameter + "</" + root + ">";
    std::string text = "<" + root + " name=\"Names\" presetName=\"Names\">";
    text.reserve(mostBytes);
    size_t names = 0;
    int elements = 1;
    while (elements + 2 < limits.mostElements)
    {
        std::string element;
        if (asAttributes)
        {
            element = "<e";
            for (int a = 0; a < limits.mostAttributesPerElement; ++a)
                element += " " + distinctName(names++) + "=\"\"";
            element += "/>";
        }
        else
            element = "<" + distinctName(names++) + "/>";
        if (text.size() + element.size() + end.size() + 64 > mostBytes)
            break;
        text += element;
        ++elements;
    }
    text += end;
    return {std::to_string(text.size()) + " bytes with " + std::to_string(names) + " distinct " +
                (asAttributes ? "attribute" : "element") + " names",
            text};
}

// A named pipe: opening it to read waits until something writes to it.
inline bool makePipe(const juce::File& file)
{
    return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0;
}

// Lets a reader that is stuck opening the pipe go on: opens it to write and closes it again.
inline void releasePipeReader(const juce::File& file)
{
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (descriptor >= 0)
        ::close(descriptor);
}
} // namespace morthwick::test
