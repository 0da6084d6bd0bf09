/*
 * Tests the host state that MorthwickProcessor writes and reads directly, without a plug-in format
 * around it. getStateInformation writes one line of XML (a MORTHWICK root with program and
 * presetName attributes and 64 PARAM children) inside a binary wrapper: a 4-byte magic, a 4-byte
 * little-endian length, the text and a zero byte. The helpers below unpack that wrapper and build
 * new ones, so each test can hand setStateInformation text it wrote by hand. The tests check that
 * a bad block changes nothing at all, which loose XML is still read, that changeCounter rises once
 * per accepted restore, and that listeners get no program-change notice.
 */
#include "MorthwickProcessor.h"
#include "ParameterAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace morthwick::test;

namespace
{
// Returns the whole wrapped block, header and trailing zero included, as a host would store it.
juce::MemoryBlock savedState(MorthwickProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::String xmlTextOf(const juce::MemoryBlock& block)
{
    // Skips the 8-byte header and leaves out the trailing zero; for a 100-byte block the text is
    // bytes 8 to 98, so 91 bytes. This relies on the block being a well-formed wrapper of at least
    // 9 bytes.
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                  int(block.getSize()) - 9);
}

// The host's wrapper around an XML text: magic, length, text, terminating zero.
juce::MemoryBlock wrapText(const juce::String& text)
{
    juce::MemoryBlock block;
    // Both header words are written little-endian whatever the machine's byte order, so the
    // magic's first stored byte is 0x56, which the fresh-state test checks.
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian(juce::uint32(0x21324356));
    const juce::uint32 length =
        juce::ByteOrder::swapIfBigEndian(juce::uint32(text.getNumBytesAsUTF8()));
    block.append(&magic, 4);
    block.append(&length, 4);
    block.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The empty literal adds its terminating zero, which the stored length does not count.
    block.append("", 1);
    return block;
}

void restore(MorthwickProcessor& processor, const juce::MemoryBlock& block)
{
    // The result is not checked; each test judges the restore by the processor's values, program
    // and name afterwards.
    processor.setStateInformation(block.getData(), int(block.getSize()));
}

// Counts only notices that carry programChanged. Parameter notices are accepted and dropped, so a
// restore can be seen not to raise a program change.
struct HostNotifications : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
};

} // namespace

TEST(HostState, FreshStateIsOneLineOfXmlInTheBinaryWrapper)
{
    MorthwickProcessor processor;
    const auto block = savedState(processor);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());

    // At least one byte of text besides the 8-byte header and the zero byte.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The length field counts only the text: the block size minus 8 header bytes and 1 zero byte.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), juce::uint32(block.getSize() - 9));
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf(block);
    // The declaration and the root are on one line, joined by a single space, and no line breaks
    // follow anywhere.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MORTHWICK ")) << text;
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "MORTHWICK");
    // The attribute order is fixed: program first, then presetName.
    ASSERT_EQ(xml->getNumAttributes(), 2);
    EXPECT_EQ(xml->getAttributeName(0), "program");
    EXPECT_EQ(xml->getAttributeValue(0), "0");
    EXPECT_EQ(xml->getAttributeName(1), "presetName");
    EXPECT_EQ(xml->getAttributeValue(1), "Init (Clean)");

    // A fresh state writes one PARAM per parameter, 64 in all, beginning with cutoff and ending
    // with wobble.
    ASSERT_EQ(xml->getNumChildElements(), 64);
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("id"), "cutoff");
    EXPECT_EQ(xml->getChildElement(63)->getStringAttribute("id"), "wobble");
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        ASSERT_EQ(child->getNumAttributes(), 2);
        EXPECT_EQ(child->getAttributeName(0), "id");
        EXPECT_EQ(child->getAttributeName(1), "value");
    }
}

TEST(HostState, RestoreBringsBackParametersProgramAndName)
{
    MorthwickProcessor processor;
    // Program 6 is the one the test later expects to be restored under the name "Hellhound".
    processor.setCurrentProgram(6);
    setPlainValue(processor, "inputDb", 4.5f);
    setPlainValue(processor, "stutterOn", 1.0f);
    setPlainValue(processor, "step0", 1.0f);
    setPlainValue(processor, "stutterSteps", 7.0f);
    setPlainValue(processor, "ringFreq", 333.0f);
    // The snapshot is taken before the block is saved, so the two describe the same values.
    const Snapshot saved(processor);
    const auto block = savedState(processor);

    // Moves the program and three values away from the saved ones, so the restore has to change
    // each of them.
    processor.setCurrentProgram(10);
    setPlainValue(processor, "inputDb", -20.0f);
    setPlainValue(processor, "stutterOn", 0.0f);
    setPlainValue(processor, "distType", 3.0f);
    HostNotifications host;
    processor.addListener(&host);
    // Read after the setup changes, so the check below counts the restore alone.
    const int counterBefore = processor.changeCounter.load();

    restore(processor, block);

    processor.removeListener(&host);
    EXPECT_EQ(allPlainValues(processor), saved.values);
    EXPECT_EQ(processor.getCurrentProgram(), 6);
    EXPECT_EQ(processor.getCurrentPresetName(), "Hellhound");
    // An accepted restore raises the counter by exactly one.
    EXPECT_EQ(processor.changeCounter.load(), counterBefore + 1);
    // The restored values reach the host through the state; no display update follows.
    EXPECT_EQ(host.programChanges, 0);

    // A second instance restored from the same block matches too.
    MorthwickProcessor other;
    restore(other, block);
    EXPECT_EQ(allPlainValues(other), saved.values);
    EXPECT_EQ(other.getCurrentPresetName(), "Hellhound");
}

TEST(HostState, BadBlocksAreIgnored)
{
    // A valid text from a fresh instance set to program 3, used as the base for several broken
    // variants.
    const auto validText = xmlTextOf(
        []
        {
            MorthwickProcessor source;
            source.setCurrentProgram(3);
            return savedState(source);
        }());

    // Takes the block by value and overwrites only its length word at offset 4, in little-endian
    // order.
    auto withLength = [](juce::MemoryBlock block, juce::uint32 length)
    {
        const auto stored = juce::ByteOrder::swapIfBigEndian(length);
        std::memcpy(static_cast<char*>(block.getData()) + 4, &stored, 4);
        return block;
    };
    auto wrongMagic = wrapText(validText);
    // Replaces just the first magic byte; the length and text stay valid.
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock garbage(4000);
    juce::Random random(7);
    random.fillBitsRandomly(garbage.getData(), garbage.getSize());
    auto wrappedGarbage = wrapText("");
    wrappedGarbage.append(garbage.getData(), garbage.getSize());
    // An empty text plus its zero byte, followed by 4000 random bytes. The length is then set to
    // 4000, so the header claims random bytes as the XML.
    wrappedGarbage = withLength(wrappedGarbage, juce::uint32(garbage.getSize()));
    // The same valid document with only the root's name changed, so only the root check can refuse
    // it.
    auto otherRoot =
        validText.replace("<MORTHWICK ", "<OTHERPLUGIN ").replace("</MORTHWICK>", "</OTHERPLUGIN>");

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"empty", juce::MemoryBlock()},
        {"eight bytes", juce::MemoryBlock(wrapText(validText).getData(), 8)},
        {"wrong magic", wrongMagic},
        {"length 0", withLength(wrapText(validText), 0)},
        {"length with top bit", withLength(wrapText(validText), 0x80000010u)},
        {"garbage", garbage},
        {"wrapped garbage", wrappedGarbage},
        {"not well-formed", wrapText(validText.dropLastCharacters(20))},
        {"another root", wrapText(otherRoot)},
        {"document type",
         wrapText(validText.replace("?> <MORTHWICK",
                                    "?> <!DOCTYPE MORTHWICK [ <!ENTITY a \"b\"> ]> <MORTHWICK"))},
    };

    for (const auto& [what, block] : cases)
    {
        MorthwickProcessor processor;
        // Program 9 is the one expected below under the name "Old Witch"; each case starts from
        // this changed state, not from defaults.
        processor.setCurrentProgram(9);
        setPlainValue(processor, "pitch", 2.0f);
        const Snapshot before(processor);
        HostNotifications host;
        processor.addListener(&host);

        // The block is handed in twice, through setStateInformation and through restoreHostState,
        // and after both the snapshot must still match.
        processor.setStateInformation(block.getData(), int(block.getSize()));
        // Asked through what the wrapper asks, the refusal is told.
        EXPECT_FALSE(processor.restoreHostState(block.getData(), int(block.getSize()))) << what;

        processor.removeListener(&host);
        EXPECT_TRUE(Snapshot(processor) == before) << what;
        EXPECT_EQ(processor.getCurrentPresetName(), "Old Witch") << what;
        EXPECT_EQ(host.programChanges, 0) << what;
    }
    {
        MorthwickProcessor processor;
        const Snapshot before(processor);
        // A null pointer with a nonzero size has to be refused without reading anything.
        processor.setStateInformation(nullptr, 100);
        EXPECT_FALSE(processor.restoreHostState(nullptr, 100));
        EXPECT_TRUE(Snapshot(processor) == before);
    }
    {
        MorthwickProcessor processor;
        const auto good = wrapText(validText);
        // A good block returns true and applies program 3. This shows that the false results in
        // the loop above come from the bad blocks themselves.
        EXPECT_TRUE(processor.restoreHostState(good.getData(), int(good.getSize())));
        EXPECT_EQ(processor.getCurrentProgram(), 3);
    }
}

TEST(HostState, LengthFieldIsCutToTheDataAndTheZeroIsOptional)
{
    MorthwickProcessor source;
    source.setCurrentProgram(5);
    const auto text = xmlTextOf(savedState(source));

    auto tooLong = wrapText(text);
    // Claims 5000 bytes more than the block holds; the reader must cut the length to the data
    // actually there and still load it.
    const auto length =
        juce::ByteOrder::swapIfBigEndian(juce::uint32(text.getNumBytesAsUTF8() + 5000));
    std::memcpy(static_cast<char*>(tooLong.getData()) + 4, &length, 4);
    auto withoutZero = wrapText(text);
    // Drops the trailing zero, so the text runs to the end of the block.
    withoutZero.setSize(withoutZero.getSize() - 1);

    for (const auto& block : {tooLong, withoutZero})
    {
        MorthwickProcessor processor;
        restore(processor, block);
        EXPECT_EQ(processor.getCurrentProgram(), 5);
        // Program 5 loads as "Legion", and its legion parameter stays at 0.9 from the saved
        // PARAMs.
        EXPECT_EQ(processor.getCurrentPresetName(), "Legion");
        EXPECT_NEAR(plainValue(processor, "legion"), 0.9f, 1.0e-6f);
    }
}

TEST(HostState, RootNameIgnoresCase)
{
    MorthwickProcessor processor;
    // A lower-case root is still accepted.
    restore(processor, wrapText("<morthwick program=\"2\" presetName=\"Mine\"><PARAM id=\"growl\" "
                                "value=\"0.25\"/></morthwick>"));
    EXPECT_EQ(processor.getCurrentProgram(), 2);
    EXPECT_EQ(processor.getCurrentPresetName(), "Mine");
    EXPECT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);
    // A fresh processor starts its counter at 0, so a single restore leaves it at 1.
    EXPECT_EQ(processor.changeCounter.load(), 1);
}

TEST(HostState, ProgramAndNameProperties)
{
    struct Case
    {
        const char* attributes;
        int program;
        const char* name;
    };
    // Out-of-range or non-numeric program values fall back to 0 and keep any given name, or none.
    // A decimal is cut toward zero, so "16.9" becomes 16. With no presetName, a valid number takes
    // its name from the list, and an empty presetName stays empty.
    const Case cases[]{
        {"program=\"4\" presetName=\"\"", 4, ""},
        {"program=\"5\"", 5, "Legion"},
        {"", 0, "Init (Clean)"},
        // The host's list has 17 entries; an unknown number names none of them.
        {"program=\"99\" presetName=\"Kept\"", 0, "Kept"},
        {"program=\"-3\" presetName=\"Kept\"", 0, "Kept"},
        {"program=\"99\"", 0, ""},
        {"program=\"16.9\"", 16, "Wendigo"},
        {"program=\"99999999999999999999999\" presetName=\"Big\"", 0, "Big"},
        {"program=\"nan\"", 0, "Init (Clean)"},
    };
    for (const auto& c : cases)
    {
        MorthwickProcessor processor;
        processor.setCurrentProgram(8);
        restore(processor, wrapText(juce::String("<MORTHWICK ") + c.attributes + "/>"));
        EXPECT_EQ(processor.getCurrentProgram(), c.program) << c.attributes;
        EXPECT_EQ(processor.getCurrentPresetName(), juce::String(c.name)) << c.attributes;
        // The setCurrentProgram(8) call counts once and the restore once, which gives 2.
        EXPECT_EQ(processor.changeCounter.load(), 2) << c.attributes;
    }
}

TEST(HostState, MissingChildOrValueKeepsTheCurrentValue)
{
    MorthwickProcessor processor;
    setPlainValue(processor, "pitch", 5.0f);
    setPlainValue(processor, "cutoff", 900.0f);
    // A PARAM without a value leaves cutoff at 900. Pitch, which is not named at all, keeps 5.
    restore(processor, wrapText("<MORTHWICK><PARAM id=\"cutoff\"/></MORTHWICK>"));
    EXPECT_NEAR(plainValue(processor, "pitch"), 5.0f, 1.0e-4f);
    EXPECT_NEAR(plainValue(processor, "cutoff"), 900.0f, 0.05f);
    // The counter starts at 0 and reaches 1 after the restore even though no value changed;
    // setPlainValue does not count.
    EXPECT_EQ(processor.changeCounter.load(), 1);

    // The restored child comes first, the others follow in ID order, each with its value.
    const auto xml = juce::parseXML(xmlTextOf(savedState(processor)));
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 64);
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("id"), "cutoff");
    EXPECT_NEAR(xml->getChildElement(0)->getDoubleAttribute("value"), 900.0, 0.05);
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("id"), "delayFeedback");
    EXPECT_EQ(xml->getChildElement(63)->getStringAttribute("id"), "wobble");
    for (auto* child : xml->getChildIterator())
    {
        if (child->getStringAttribute("id") == "pitch")
        {
            EXPECT_NEAR(child->getDoubleAttribute("value"), 5.0, 1.0e-4);
        }
    }
}

// Only PARAM elements directly inside the root are parameters, the first for each wins, and one
// without a value the parameter can take keeps the parameter's current value. Nothing else of
// the data is kept: saved again, the state has the 64 PARAMs and the two properties only.
TEST(HostState, OnlyParamElementsWithUsableValuesSetParameters)
{
    // A value the restore must keep whenever a case gives cutoff no usable value.
    constexpr float current = 900.0f;
    struct Case
    {
        const char* elements;
        float cutoff;
    };
    // Leading spaces and trailing junk are tolerated, so " 1500x" reads as 1500, and ".5e4" as
    // 5000. A lower-case param tag counts, while a PARAM nested in a group does not. The first
    // PARAM for cutoff decides the outcome even when it has no value, as the last case shows.
    const Case cases[]{
        {"<PARAM id=\"cutoff\" value=\"1500\"/>", 1500.0f},
        {"<PARAM id=\"cutoff\"/>", current},
        {"<PARAM id=\"cutoff\" value=\"\"/>", current},
        {"<PARAM id=\"cutoff\" value=\"abc\"/>", current},
        {"<PARAM id=\"cutoff\" value=\"-\"/>", current},
        {"<PARAM id=\"cutoff\" value=\"nan\"/>", current},
        {"<PARAM id=\"cutoff\" value=\" 1500x\"/>", 1500.0f},
        {"<PARAM id=\"cutoff\" value=\".5e4\"/>", 5000.0f},
        {"<param id=\"cutoff\" value=\"1500\"/>", 1500.0f},
        {"<OTHER id=\"cutoff\" value=\"1500\"/>", current},
        {"<PARAMS id=\"cutoff\" value=\"1500\"/>", current},
        {"<group><PARAM id=\"cutoff\" value=\"1500\"/></group>", current},
        {"<OTHER id=\"cutoff\" value=\"700\"/><PARAM id=\"cutoff\" value=\"1500\"/>", 1500.0f},
        {"<PARAM id=\"cutoff\" value=\"1500\"/><PARAM id=\"cutoff\" value=\"700\"/>", 1500.0f},
        {"<PARAM id=\"cutoff\"/><PARAM id=\"cutoff\" value=\"700\"/>", current},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.elements);
        MorthwickProcessor processor;
        setPlainValue(processor, "cutoff", current);
        // Adds an unknown root attribute and a PARAM for an ID the processor lacks; neither may
        // refuse the block or survive into the next save.
        restore(processor, wrapText(juce::String("<MORTHWICK program=\"2\" other=\"x\">") +
                                    c.elements + "<PARAM id=\"growl\" value=\"0.25\"/>" +
                                    "<PARAM id=\"nothing\" value=\"1\"/></MORTHWICK>"));
        EXPECT_EQ(processor.changeCounter.load(), 1);
        EXPECT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);
        EXPECT_NEAR(plainValue(processor, "cutoff"), c.cutoff, 0.05f);

        const auto xml = juce::parseXML(xmlTextOf(savedState(processor)));
        ASSERT_NE(xml, nullptr);
        // Saved again, the state carries only the two known properties.
        EXPECT_EQ(xml->getNumAttributes(), 2);
        EXPECT_TRUE(xml->hasAttribute("program") && xml->hasAttribute("presetName"));
        EXPECT_EQ(xml->getNumChildElements(), 64);
        std::set<juce::String> ids;
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_EQ(child->getTagName(), "PARAM");
            EXPECT_EQ(child->getNumAttributes(), 2);
            ids.insert(child->getStringAttribute("id"));
        }
        EXPECT_EQ(ids.size(), 64u);
        // The unknown ID is not written back.
        EXPECT_EQ(ids.count("nothing"), 0u);
    }
}

TEST(HostState, NonFiniteValuesAreSkipped)
{
    MorthwickProcessor processor;
    setPlainValue(processor, "pitch", 3.0f);
    setPlainValue(processor, "mix", 0.4f);
    setPlainValue(processor, "outputDb", -6.0f);
    setPlainValue(processor, "delayTime", 700.0f);

    // The value 1e300, which is finite as a double, is skipped just like nan, inf and -inf, while
    // growl in the same block still loads.
    restore(processor, wrapText("<MORTHWICK presetName=\"x\">"
                                "<PARAM id=\"pitch\" value=\"nan\"/>"
                                "<PARAM id=\"mix\" value=\"inf\"/>"
                                "<PARAM id=\"outputDb\" value=\"-inf\"/>"
                                "<PARAM id=\"delayTime\" value=\"1e300\"/>"
                                "<PARAM id=\"growl\" value=\"0.5\"/>"
                                "</MORTHWICK>"));

    EXPECT_NEAR(plainValue(processor, "pitch"), 3.0f, 1.0e-4f);
    EXPECT_NEAR(plainValue(processor, "mix"), 0.4f, 1.0e-6f);
    EXPECT_NEAR(plainValue(processor, "outputDb"), -6.0f, 1.0e-4f);
    EXPECT_NEAR(plainValue(processor, "delayTime"), 700.0f, 0.01f);
    EXPECT_NEAR(plainValue(processor, "growl"), 0.5f, 1.0e-6f);
    for (const auto& [id, value] : allPlainValues(processor))
        EXPECT_TRUE(std::isfinite(value)) << id;
    // The presetName is still applied even though some PARAMs were skipped.
    EXPECT_EQ(processor.getCurrentPresetName(), "x");
    EXPECT_EQ(processor.changeCounter.load(), 1);
}

// A name from a host state is made fit for the preset box: one line, at most as long as the
// SAVE field takes. The parameters it came with are restored as ever.
TEST(HostState, RestoredNameIsCutAndKeptOnOneLine)
{
    // A name of 900,000 characters, far beyond what the preset box takes.
    const auto huge = juce::String::repeatedString("N", 900000);
    struct Case
    {
        juce::String presetName;
        juce::String expected;
    };
    // The huge name is cut to 60 characters. The CR and LF entities each become a space and the
    // tab becomes a single space, so "Two&#13;&#10;Lines&#9;Here" reads as "Two  Lines Here".
    const Case cases[]{
        {huge, juce::String::repeatedString("N", 60)},
        {"Two&#13;&#10;Lines&#9;Here", "Two  Lines Here"},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases)
    {
        MorthwickProcessor processor;
        restore(processor, wrapText("<MORTHWICK program=\"2\" presetName=\"" + c.presetName +
                                    "\"><PARAM id=\"growl\" value=\"0.25\"/></MORTHWICK>"));
        EXPECT_EQ(processor.getCurrentPresetName(), c.expected);
        EXPECT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);
        // Cutting or flattening the name does not turn the restore into a second change.
        EXPECT_EQ(processor.changeCounter.load(), 1);
    }
}
