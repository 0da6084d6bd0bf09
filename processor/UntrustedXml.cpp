#include "UntrustedXml.h"

#include <expat.h>

#include <climits>
#include <type_traits>
#include <vector>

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
// Builds the element tree from the parser's callbacks, one element at a time: the parser keeps
// its own stack on the heap, and so does this, so no depth of document can exhaust the call
// stack. Children are linked to their parent when it closes, each in constant time.
struct TreeBuilder
{
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    TreeBuilder(XML_Parser parserToStop, const UntrustedXmlLimits& limitsToKeep)
        : parser(parserToStop), limits(limitsToKeep)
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
        if (++elements > limits.mostElements || int(stack.size()) >= limits.deepestNesting)
        {
            refuse();
            return;
        }

        auto element =
            std::make_unique<juce::XmlElement>(juce::String(juce::CharPointer_UTF8(name)));
        int count = 0;
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            if (++count > limits.mostAttributesPerElement)
            {
                refuse();
                return;
            }
            element->setAttribute(
                juce::Identifier(juce::String(juce::CharPointer_UTF8(attribute[0]))),
                juce::String(juce::CharPointer_UTF8(attribute[1])));
        }
        stack.push_back({std::move(element), {}});
    }

    void close()
    {
        auto closing = std::move(stack.back());
        stack.pop_back();
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement(child->release());

        if (!stack.empty())
        {
            stack.back().children.push_back(std::move(closing.element));
            return;
        }

        // What follows the root element is never read.
        root = std::move(closing.element);
        rootClosed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    XML_Parser parser;
    const UntrustedXmlLimits& limits;
    std::vector<OpenElement> stack;
    std::unique_ptr<juce::XmlElement> root;
    int elements = 0;
    bool refused = false;
    bool rootClosed = false;
};

TreeBuilder& builderOf(void* userData)
{
    return *static_cast<TreeBuilder*>(userData);
}

// The callbacks return into the parser's C code, so nothing may be thrown through them; a
// failed allocation refuses the document instead.
void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& builder = builderOf(userData);
    if (builder.finished())
        return;
    try
    {
        builder.open(name, attributes);
    }
    catch (...)
    {
        builder.refuse();
    }
}

void XMLCALL endElement(void* userData, const XML_Char*)
{
    auto& builder = builderOf(userData);
    if (builder.finished())
        return;
    try
    {
        builder.close();
    }
    catch (...)
    {
        builder.refuse();
    }
}

void XMLCALL refuseDocumentType(void* userData, const XML_Char*, const XML_Char*, const XML_Char*,
                                int)
{
    builderOf(userData).refuse();
}

void XMLCALL refuseEntity(void* userData, const XML_Char*, int, const XML_Char*, int,
                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    builderOf(userData).refuse();
}

bool isSpaceBeforeDocument(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml(const juce::String& text,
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
        return nullptr;

    // The text is already decoded (as the framework decodes it: byte-order marks and UTF-16
    // included), so the encoding a declaration names is overridden.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (parser == nullptr)
        return nullptr;

    TreeBuilder builder(parser.get(), limits);
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuseDocumentType);
    XML_SetEntityDeclHandler(parser.get(), refuseEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Stopped by the builder once the root closes, so the status alone says nothing.
    XML_Parse(parser.get(), utf8, int(size), XML_TRUE);
    if (builder.refused || !builder.rootClosed)
        return nullptr;
    return std::move(builder.root);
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
