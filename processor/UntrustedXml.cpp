#include "UntrustedXml.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morthwick
{
namespace
{
// PARAM in any case, as the framework's case-blind comparison takes it (no other character
// lowers to one of these letters), looked at without making a string of every element's name.
bool isParameterElementName(const XML_Char* name)
{
    static constexpr char lowerCase[] = "param";
    for (size_t i = 0; i < 5; ++i)
        if (name[i] == 0 || (name[i] | 0x20) != lowerCase[i])
            return false;
    return name[5] == 0;
}

// Takes the document from the parser's callbacks, one element at a time, and keeps only the
// root's name, the root's attributes asked for and the PARAM elements directly inside it. The
// parser keeps its own stack on the heap and this keeps only a depth, so no depth of document
// can exhaust the call stack.
struct DocumentReader
{
    DocumentReader(XML_Parser parserToStop, std::initializer_list<const char*> attributeNames,
                   const UntrustedXmlLimits& limitsToKeep)
        : parser(parserToStop), rootAttributeNames(attributeNames), limits(limitsToKeep)
    {
    }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // After a stop the parser may still deliver a call or two; those are ignored.
    bool finished() const { return refused || rootClosed; }

    void open(const XML_Char* name, const XML_Char** attributes)
    {
        if (++elements > limits.mostElements || depth >= limits.deepestNesting)
        {
            refuse();
            return;
        }
        int count = 0;
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            if (++count > limits.mostAttributesPerElement)
            {
                refuse();
                return;
            }

        if (depth == 0)
            readRoot(name, attributes);
        else if (depth == 1 && isParameterElementName(name))
            readParameter(attributes);
        ++depth;
    }

    void close()
    {
        if (--depth > 0)
            return;
        // What follows the root element is never read.
        rootClosed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    void readRoot(const XML_Char* name, const XML_Char** attributes)
    {
        document.rootName = juce::String(juce::CharPointer_UTF8(name));
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            for (const char* wanted : rootAttributeNames)
            {
                if (std::strcmp(attribute[0], wanted) == 0)
                {
                    document.rootAttributes.emplace_back(
                        wanted, juce::String(juce::CharPointer_UTF8(attribute[1])));
                    break;
                }
            }
        }
    }

    void readParameter(const XML_Char** attributes)
    {
        ParameterElement parameter;
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            if (std::strcmp(attribute[0], "id") == 0)
                parameter.id = juce::String(juce::CharPointer_UTF8(attribute[1]));
            else if (std::strcmp(attribute[0], "value") == 0)
                parameter.value = juce::String(juce::CharPointer_UTF8(attribute[1]));
        }
        document.parameters.push_back(std::move(parameter));
    }

    XML_Parser parser;
    std::initializer_list<const char*> rootAttributeNames;
    const UntrustedXmlLimits& limits;
    ParameterDocument document;
    int depth = 0;
    int elements = 0;
    bool refused = false;
    bool rootClosed = false;
};

DocumentReader& readerOf(void* userData)
{
    return *static_cast<DocumentReader*>(userData);
}

// The callbacks return into the parser's C code, so nothing may be thrown through them; a
// failed allocation refuses the document instead.
void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& reader = readerOf(userData);
    if (reader.finished())
        return;
    try
    {
        reader.open(name, attributes);
    }
    catch (...)
    {
        reader.refuse();
    }
}

void XMLCALL endElement(void* userData, const XML_Char*)
{
    auto& reader = readerOf(userData);
    if (!reader.finished())
        reader.close();
}

void XMLCALL refuseDocumentType(void* userData, const XML_Char*, const XML_Char*, const XML_Char*,
                                int)
{
    readerOf(userData).refuse();
}

void XMLCALL refuseEntity(void* userData, const XML_Char*, int, const XML_Char*, int,
                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    readerOf(userData).refuse();
}

bool isSpaceBeforeDocument(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

const juce::String* ParameterDocument::rootAttribute(const char* name) const
{
    for (const auto& [asked, value] : rootAttributes)
        if (std::strcmp(asked, name) == 0)
            return &value;
    return nullptr;
}

std::optional<ParameterDocument>
readParameterDocument(const juce::String& text,
                      std::initializer_list<const char*> rootAttributeNames,
                      const UntrustedXmlLimits& limits)
{
    const char* utf8 = text.toRawUTF8();
    size_t size = text.getNumBytesAsUTF8();

    // The framework's parser, which read these documents before, allowed line breaks in front
    // of the declaration; files edited by hand may have them.
    while (size > 0 && isSpaceBeforeDocument(*utf8))
    {
        ++utf8;
        --size;
    }
    if (size == 0 || size > limits.mostBytes || size > size_t(INT_MAX))
        return std::nullopt;

    // The text is already decoded (as the framework decodes it: byte-order marks and UTF-16
    // included), so the encoding a declaration names is overridden.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (parser == nullptr)
        return std::nullopt;

    DocumentReader reader(parser.get(), rootAttributeNames, limits);
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuseDocumentType);
    XML_SetEntityDeclHandler(parser.get(), refuseEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Stopped by the reader once the root closes, so the status alone says nothing.
    XML_Parse(parser.get(), utf8, int(size), XML_TRUE);
    if (reader.refused || !reader.rootClosed)
        return std::nullopt;
    return std::move(reader.document);
}

bool readUntrustedFile(const juce::File& file, size_t mostBytes, juce::MemoryBlock& data)
{
    data.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

#if JUCE_WINDOWS
    if (!file.existsAsFile() || juce::uint64(file.getSize()) > mostBytes)
        return false;
    juce::FileInputStream input(file);
    if (!input.openedOk())
        return false;
    input.readIntoMemoryBlock(data, juce::ssize_t(mostBytes + 1));
    if (data.getSize() > mostBytes)
    {
        data.reset();
        return false;
    }
    return true;
#else
    // Looked at before opening, since opening some devices has effects of its own; then the
    // opened descriptor is checked again, so a file swapped in between is not read either.
    struct stat named = {};
    if (::stat(path.toRawUTF8(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;

    // Without O_NONBLOCK, opening a pipe waits until something writes to it.
    const int descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct Closer
    {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || opened.st_size < 0 ||
        juce::uint64(opened.st_size) > mostBytes)
        return false;

    // Read until the end, never more than the limit: a file that grows meanwhile is refused.
    juce::MemoryOutputStream collected(size_t(opened.st_size) + 1);
    char chunk[16384];
    for (;;)
    {
        const auto got = ::read(descriptor, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (collected.getDataSize() + size_t(got) > mostBytes)
            return false;
        collected.write(chunk, size_t(got));
    }
    data = collected.getMemoryBlock();
    return true;
#endif
}
} // namespace morthwick
