// Preset files and host states made to harm the program, and those that must go on loading as
// they always did: what is refused changes nothing and never hangs; what loaded before loads
// to the same values; names the program does not know are passed over without being kept.

#include "AllocationCounter.h"
#include "HostileDocuments.h"
#include "MorthwickProcessor.h"
#include "ParameterAccess.h"
#include "TemporaryPresetHome.h"
#include "UntrustedXml.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <string>

using namespace morthwick::test;

namespace
{
std::string stateText(MorthwickProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

// UTF-16 with a byte-order mark, in either byte order.
juce::MemoryBlock utf16(const juce::String& text, bool bigEndian)
{
    juce::MemoryBlock block;
    const auto put = [&](juce::uint16 unit)
    {
        const juce::uint8 bytes[2] = {juce::uint8(bigEndian ? unit >> 8 : unit & 0xff),
                                      juce::uint8(bigEndian ? unit & 0xff : unit >> 8)};
        block.append(bytes, 2);
    };
    put(0xfeff);
    for (auto p = text.toUTF16(); !p.isEmpty(); ++p)
        put(juce::uint16(*p.getAddress()));
    return block;
}

class UntrustedData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(presetHome.enter("morthwick-untrusted-test-"));
        folder = presetHome.folder;
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override { presetHome.leave(); }

    juce::File writeBytes(const juce::String& fileName, const void* data, size_t size)
    {
        const auto file = folder.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithData(data, size));
        return file;
    }
    juce::File writeText(const juce::String& fileName, const std::string& text)
    {
        return writeBytes(fileName, text.data(), text.size());
    }

    // A preset saved from a processor with some settings of its own, as text.
    std::string realPresetText()
    {
        MorthwickProcessor source;
        source.setCurrentProgram(7);
        setPlainValue(source, "pitch", -5.0f);
        setPlainValue(source, "stutterOn", 1.0f);
        EXPECT_TRUE(source.saveUserPreset("Real"));
        const auto file = MorthwickProcessor::getUserPresetFile("Real");
        juce::MemoryBlock data;
        EXPECT_TRUE(file.loadFileAsData(data));
        EXPECT_TRUE(file.deleteFile());
        return data.toString().toStdString();
    }

    juce::File folder;
    TemporaryPresetHome presetHome;
};
} // namespace

// Presets that loaded before, in every form the framework read, load to the same values.
TEST_F(UntrustedData, PresetsInEveryFormThatLoadedBeforeLoadTheSame)
{
    const auto text = realPresetText();
    MorthwickProcessor reference;
    ASSERT_TRUE(reference.loadUserPreset(writeText("plain.morthwick", text)));
    const auto expected = allPlainValues(reference);
    ASSERT_NE(expected.at("pitch"), defaultPlainValue(reference, "pitch"));

    const juce::String decoded = juce::String::fromUTF8(text.data(), int(text.size()));
    std::string lineFeeds = decoded.replace("\r\n", "\n").toStdString();
    std::string lowerCase = decoded.replace("MorthwickPreset", "morthwickpreset").toStdString();
    const auto littleEndian = utf16(decoded.replace("UTF-8", "UTF-16"), false);
    const auto bigEndian = utf16(decoded, true);
    const std::vector<std::pair<const char*, juce::File>> cases{
        {"CR LF", writeText("crlf.morthwick", text)},
        {"LF only", writeText("lf.morthwick", lineFeeds)},
        {"byte-order mark", writeText("bom.morthwick", "\xef\xbb\xbf" + text)},
        {"UTF-16 little-endian",
         writeBytes("le.morthwick", littleEndian.getData(), littleEndian.getSize())},
        {"UTF-16 big-endian", writeBytes("be.morthwick", bigEndian.getData(), bigEndian.getSize())},
        {"lower-case root", writeText("lower.morthwick", lowerCase)},
    };
    for (const auto& [what, file] : cases)
    {
        MorthwickProcessor processor;
        ASSERT_TRUE(processor.loadUserPreset(file)) << what;
        EXPECT_EQ(allPlainValues(processor), expected) << what;
        EXPECT_EQ(processor.getCurrentPresetName(), "Real") << what;
    }
}

// 30,000 parameter elements, in a preset and in a host state: the last of each wins, as before.
TEST_F(UntrustedData, ThirtyThousandParameterElementsStillLoad)
{
    std::string body;
    for (int i = 0; i < 30000; ++i)
        body += "<PARAM id=\"pitch\" value=\"" + std::to_string(i % 24 - 12) + "\"/>";
    body += "<PARAM id=\"growl\" value=\"0.25\"/>";

    const auto presetText = "<MorthwickPreset name=\"Many\">" + body + "</MorthwickPreset>";
    ASSERT_LT(presetText.size(), size_t(1024 * 1024));
    const Watchdog watchdog("30,000 parameter elements in a preset and in a host state");
    MorthwickProcessor processor;
    ASSERT_TRUE(processor.loadUserPreset(writeText("many.morthwick", presetText)));
    EXPECT_NEAR(plainValue(processor, "pitch"), float(29999 % 24 - 12), 1.0e-4f);
    EXPECT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);

    MorthwickProcessor restored;
    const auto state = wrapAsHostState("<MORTHWICK presetName=\"Many\">" + body + "</MORTHWICK>");
    restored.setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_EQ(restored.getCurrentPresetName(), "Many");
    EXPECT_NEAR(plainValue(restored, "growl"), 0.25f, 1.0e-6f);
}

// Each hostile shape, as a host state and as a preset file: refused without hanging, nothing
// changed, and the program goes on (a real state and a real preset load afterwards).
TEST_F(UntrustedData, HostileDocumentsAreRefusedAndChangeNothing)
{
    MorthwickProcessor processor;
    processor.setCurrentProgram(4);
    setPlainValue(processor, "pitch", 3.0f);
    const auto goodState = wrapAsHostState(stateText(processor));
    const auto goodPreset = writeText("Good.morthwick", realPresetText());

    for (const bool asState : {true, false})
    {
        for (const auto& document : hostileDocuments(asState ? "MORTHWICK" : "MorthwickPreset"))
        {
            SCOPED_TRACE(std::string(asState ? "state: " : "preset: ") + document.what);
            processor.setStateInformation(goodState.getData(), int(goodState.getSize()));
            const Snapshot before(processor);

            {
                const Watchdog watchdog(
                    std::string(asState ? "a host state with " : "a preset with ") + document.what);
                if (asState)
                {
                    const auto block = wrapAsHostState(document.text);
                    processor.setStateInformation(block.getData(), int(block.getSize()));
                }
                else
                {
                    EXPECT_FALSE(
                        processor.loadUserPreset(writeText("Hostile.morthwick", document.text)));
                }
            }
            EXPECT_TRUE(Snapshot(processor) == before);

            ASSERT_TRUE(processor.loadUserPreset(goodPreset));
            EXPECT_NEAR(plainValue(processor, "pitch"), -5.0f, 1.0e-4f);
        }
    }
}

// Only regular files are read; a pipe or a device named like a preset is refused without
// waiting. Should a read block after all, the watchdog opens the pipe for writing, so the test
// fails instead of hanging.
TEST_F(UntrustedData, OnlyRegularFilesAreReadAndNeverWaitedFor)
{
    const auto pipe = folder.getChildFile("Pipe.morthwick");
    ASSERT_TRUE(makePipe(pipe));
    const auto device = folder.getChildFile("Device.morthwick");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(device, true));
    const auto elsewhere = presetHome.home.getChildFile("elsewhere.xml");
    ASSERT_TRUE(elsewhere.replaceWithText(realPresetText()));
    const auto linked = folder.getChildFile("Linked.morthwick");
    ASSERT_TRUE(elsewhere.createSymbolicLink(linked, true));

    for (const auto& file : {pipe, device})
    {
        SCOPED_TRACE(file.getFileName());
        MorthwickProcessor processor;
        const Snapshot before(processor);
        bool released = false;
        {
            const Watchdog watchdog(file.getFileName().toStdString(),
                                    [&] { releasePipeReader(pipe); });
            EXPECT_FALSE(processor.loadUserPreset(file));
            released = watchdog.fired();
        }
        EXPECT_FALSE(released) << "the load waited on " << file.getFileName();
        EXPECT_TRUE(Snapshot(processor) == before);
    }

    // A link to a real preset file is followed.
    MorthwickProcessor processor;
    ASSERT_TRUE(processor.loadUserPreset(linked));
    EXPECT_NEAR(plainValue(processor, "pitch"), -5.0f, 1.0e-4f);
}

namespace
{
// The framework keeps the text of every juce::Identifier in one global, sorted pool. A name
// already there is found without an allocation; one that is not is copied in.
bool isInFrameworkPool(const std::string& name)
{
    const AllocationScope allocations;
    juce::StringPool::getGlobalPool().getPooledString(name.c_str());
    return allocations.count() == 0;
}
} // namespace

// Documents with as many distinct names as the limits allow, as host states (16 MiB) and as
// preset files (1 MiB), the names as attributes and as elements: each is read through without
// hanging, and what the program knows in it is applied.
TEST_F(UntrustedData, DistinctNamesUpToEachLimitAreReadThrough)
{
    for (const bool asAttributes : {true, false})
    {
        {
            auto document = distinctNamesDocument("MORTHWICK", asAttributes, 16 * 1024 * 1024 - 64,
                                                  "<PARAM id=\"growl\" value=\"0.25\"/>");
            SCOPED_TRACE("host state: " + document.what);
            MorthwickProcessor processor;
            const auto block = wrapAsHostState(document.text);
            document.text.clear();
            {
                const Watchdog watchdog("a host state of " + document.what);
                processor.setStateInformation(block.getData(), int(block.getSize()));
            }
            EXPECT_EQ(processor.changeCounter.load(), 1);
            EXPECT_EQ(processor.getCurrentPresetName(), "Names");
            EXPECT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);
        }
        {
            const auto document = distinctNamesDocument(
                "MorthwickPreset", asAttributes, 1024 * 1024, "<PARAM id=\"pitch\" value=\"7\"/>");
            SCOPED_TRACE("preset: " + document.what);
            const auto file = writeText("Names.morthwick", document.text);
            MorthwickProcessor processor;
            bool loaded = false;
            {
                const Watchdog watchdog("a preset of " + document.what);
                loaded = processor.loadUserPreset(file);
            }
            EXPECT_TRUE(loaded);
            EXPECT_EQ(processor.getCurrentPresetName(), "Names");
            EXPECT_NEAR(plainValue(processor, "pitch"), 7.0f, 1.0e-4f);
        }
    }
}

// No name from a host state or a preset reaches the framework's pool of names, where each new
// one costs more than the last: not the root's attributes, not other elements, not a PARAM's
// other attributes. The pool's own clean-up, which drops names nothing holds any more, runs at
// most every 30 s; it is run first, so that it cannot drop a name between the load and the look.
TEST_F(UntrustedData, NamesFromOutsideAreNotKeptByTheFramework)
{
    const auto tag = "n" + juce::Uuid().toString().toStdString();
    const std::string rootAttribute = tag + "Root", element = tag + "Element",
                      paramAttribute = tag + "Param", control = tag + "Control";
    const auto body = " " + rootAttribute + "=\"1\" name=\"Pool\"><" + element +
                      "/><PARAM id=\"growl\" value=\"0.25\" " + paramAttribute + "=\"2\"/>";

    // The look itself: a name the framework was given is found there.
    juce::StringPool::getGlobalPool().garbageCollect();
    {
        const juce::Identifier given(control.c_str());
    }
    ASSERT_TRUE(isInFrameworkPool(control));

    for (const bool asState : {true, false})
    {
        SCOPED_TRACE(asState ? "host state" : "preset");
        juce::StringPool::getGlobalPool().garbageCollect();
        MorthwickProcessor processor;
        if (asState)
        {
            const auto block = wrapAsHostState("<MORTHWICK" + body + "</MORTHWICK>");
            processor.setStateInformation(block.getData(), int(block.getSize()));
        }
        else
        {
            ASSERT_TRUE(processor.loadUserPreset(
                writeText("Pool.morthwick", "<MorthwickPreset" + body + "</MorthwickPreset>")));
        }
        ASSERT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);
        for (const auto& name : {rootAttribute, element, paramAttribute})
            EXPECT_FALSE(isInFrameworkPool(name)) << name;
    }
}
