// The reader behind host states and preset files: on well-formed documents it gives what the
// framework's parser gives of the parts the program reads, and it keeps to its limits.

#include "UntrustedXml.h"
#include "HostileDocuments.h"
#include "MorthwickProcessor.h"

#include <gtest/gtest.h>

namespace
{
// "a" is asked for so the generic test documents, whose roots carry an attribute a, have something
// to compare.
const std::initializer_list<const char*> askedAttributes{"name", "program", "presetName", "a"};

// The parts the program reads, one line: the root's name, the asked-for attributes it has (in
// the order they stand), then each PARAM element directly inside it with its id and value.
std::string describe(const juce::XmlElement& root)
{
    // Only attributes named in askedAttributes are written, in the order they stand on the
    // element. The reader is expected to give the same order.
    std::string text = root.getTagName().toStdString() + "[";
    for (int i = 0; i < root.getNumAttributes(); ++i)
        for (const char* asked : askedAttributes)
            if (root.getAttributeName(i) == asked)
                text += root.getAttributeName(i).toStdString() + "=" +
                        root.getAttributeValue(i).toStdString() + ";";
    text += "](";
    for (auto* child : root.getChildIterator())
    {
        // Only direct children are looked at, and their tag is matched ignoring case. So param
        // counts, PARAMS and OTHER are skipped, and a PARAM inside another element is never seen.
        if (!child->getTagName().equalsIgnoreCase("PARAM"))
            continue;
        text += "{";
        // An id or value that is missing is left out, not written empty. An attribute present with
        // an empty value still shows as "id=;".
        for (const char* attribute : {"id", "value"})
            if (child->hasAttribute(attribute))
                text += std::string(attribute) + "=" +
                        child->getStringAttribute(attribute).toStdString() + ";";
        text += "}";
    }
    return text + ")";
}

// Builds the same line from the reader's result, so the two can be compared as strings. An absent
// optional id or value is left out, matching hasAttribute on the framework's side.
std::string describe(const morthwick::ParameterDocument& document)
{
    std::string text = document.rootName.toStdString() + "[";
    for (const auto& [asked, value] : document.rootAttributes)
        text += std::string(asked) + "=" + value.toStdString() + ";";
    text += "](";
    for (const auto& parameter : document.parameters)
    {
        text += "{";
        if (parameter.id)
            text += "id=" + parameter.id->toStdString() + ";";
        if (parameter.value)
            text += "value=" + parameter.value->toStdString() + ";";
        text += "}";
    }
    return text + ")";
}

std::string stateText(MorthwickProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    // The first 8 bytes and the last byte of the state block are dropped, leaving the XML text the
    // tests work on.
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

// Builds a preset with the framework's own writer, holding every ranged parameter's plain value,
// so the saved-preset case does not depend on the program's saver.
std::string presetText(MorthwickProcessor& processor)
{
    juce::XmlElement root("MorthwickPreset");
    root.setAttribute("name", "Real");
    root.setAttribute("pluginVersion", "1.4.1");
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            auto* element = root.createNewChildElement("PARAM");
            element->setAttribute("id", ranged->getParameterID());
            element->setAttribute("value", double(ranged->convertFrom0to1(ranged->getValue())));
        }
    return root.toString().toStdString();
}
} // namespace

using morthwick::test::repeated;

// On every well-formed document the reader gives what the framework's parser gives of the root,
// its asked-for attributes and its PARAM elements.
TEST(UntrustedXml, WellFormedDocumentsGiveWhatTheFrameworkReads)
{
    MorthwickProcessor processor;
    processor.setCurrentProgram(3);
    const std::vector<std::pair<const char*, std::string>> cases{
        {"a preset as saved", presetText(processor)},
        {"a saved state", stateText(processor)},
        {"line breaks before the declaration", "\r\n\n  <?xml version=\"1.0\"?><R a=\"1\"/>"},
        {"comments and instructions around the root",
         "<?xml version=\"1.0\"?><!-- c --><?pi x?><R><!-- in --><?pi y?><C b='2'/></R><!-- e -->"},
        {"text after the root", "<R a=\"1\"><C/></R> trailing <junk"},
        {"entities and character references",
         "<R a=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1F608;\" b=\"x&#10;y\"/>"},
        {"CDATA and text", "<R>text<![CDATA[<not a tag>]]><C/>more</R>"},
        {"a declaration naming another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R name=\"\xc3\xa9\xe2\x98\xa0\"/>"},
        {"names with colons and dots", "<a:R x.y=\"1\" q:z=\"2\"><b.c/></a:R>"},
        {"a lower-case root", "<morthwickpreset name=\"x\"><param id=\"pitch\" value=\"1\"/>"
                              "</morthwickpreset>"},
        {"parameters of every kind",
         "<MORTHWICK presetName=\"p\" other=\"o\" program=\"3\"><PARAM id=\"a\"/>"
         "<PARAM value=\"2\"/><Param value=\"3\" id=\"b\" extra=\"x\"/><PARAMS id=\"c\"/>"
         "<OTHER id=\"d\" value=\"4\"/><x><PARAM id=\"deep\" value=\"5\"/></x>"
         "<PARAM id=\"\" value=\"\">text<PARAM id=\"inner\"/></PARAM></MORTHWICK>"},
    };
    // Each text is decoded from UTF-8, then read by both juce::parseXML and the reader. The
    // framework must accept every case, so each one is well-formed by that measure.
    for (const auto& [what, text] : cases)
    {
        const juce::String source = juce::String::fromUTF8(text.data(), int(text.size()));
        const auto expected = juce::parseXML(source);
        ASSERT_NE(expected, nullptr) << what;
        const auto read = morthwick::readParameterDocument(source, askedAttributes);
        ASSERT_TRUE(read.has_value()) << what;
        EXPECT_EQ(describe(*read), describe(*expected)) << what;
    }
}

// Just inside each limit is read; one beyond is refused.
TEST(UntrustedXml, LimitsOfTheParser)
{
    // For example, nest(2) is "<a><a></a></a>", two levels deep.
    const auto nest = [](int depth)
    { return repeated("<a>", size_t(depth)) + repeated("</a>", size_t(depth)); };
    const auto attributes = [](int count)
    {
        std::string text = "<R";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"1\"";
        return text + "/>";
    };
    // count - 1 children plus the root give count elements. For example, siblings(3) is
    // "<R><a/><a/></R>".
    const auto siblings = [](int count)
    { return "<R>" + repeated("<a/>", size_t(count - 1)) + "</R>"; };
    // Default limits. Each accepted case sits exactly on a limit, and its partner goes one over
    // it.
    const morthwick::UntrustedXmlLimits limits;
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[]{
        {"deepest nesting", nest(limits.deepestNesting), true},
        {"one level deeper", nest(limits.deepestNesting + 1), false},
        {"most attributes", attributes(limits.mostAttributesPerElement), true},
        {"one attribute more", attributes(limits.mostAttributesPerElement + 1), false},
        {"most elements", siblings(limits.mostElements), true},
        {"one element more", siblings(limits.mostElements + 1), false},
        {"nothing", "", false},
        {"only spaces", " \r\n\t", false},
        {"cut short", "<R a=\"1\"><C>", false},
        {"an undefined entity", "<R a=\"&b;\"/>", false},
        {"a document type", "<!DOCTYPE R><R/>", false},
        {"a document type naming a file", "<!DOCTYPE R SYSTEM \"/etc/passwd\"><R/>", false},
        {"an entity outside a document type", "<R><!ENTITY v \"1\"></R>", false},
        {"duplicate attributes", "<R a=\"1\" a=\"2\"/>", false},
        {"an unquoted attribute", "<R a=1/>", false},
        {"a reference to character 0", "<R a=\"&#0;\"/>", false},
    };
    for (const auto& c : cases)
    {
        const auto read = morthwick::readParameterDocument(juce::String(c.text), {"a"});
        EXPECT_EQ(read.has_value(), c.accepted) << c.what;
    }

    // "<R a=\"1\"/>" is exactly 10 bytes and is read. "<R a=\"12\"/>" is 11 bytes and is refused,
    // so mostBytes is an inclusive limit.
    auto small = limits;
    small.mostBytes = 10;
    EXPECT_TRUE(morthwick::readParameterDocument("<R a=\"1\"/>", {}, small).has_value());
    EXPECT_FALSE(morthwick::readParameterDocument("<R a=\"12\"/>", {}, small).has_value());
}
