// What a save must never lose: names with characters XML cannot carry reach no file and no host
// state, a write that stores less than asked leaves the old preset as it was, and a link in the
// folder is replaced itself.

#include "FileSizeLimit.h"
#include "MorthwickProcessor.h"
#include "ParameterAccess.h"
#include "PresetNameCases.h"
#include "RawFolder.h"
#include "TemporaryPresetHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace morthwick::test;

namespace
{
class PresetSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(presetHome.enter("morthwick-saving-test-"));
        folder = presetHome.folder;
    }
    void TearDown() override { presetHome.leave(); }

    // Values no default has, which tell whether a state or preset reached a processor.
    static void setDistinctValues(MorthwickProcessor& processor)
    {
        setPlainValue(processor, "pitch", 5.0f);
        setPlainValue(processor, "growl", 0.625f);
        setPlainValue(processor, "distType", 2.0f);
        setPlainValue(processor, "delayTime", 777.0f);
    }

    // The processor's host state restored into a fresh instance, which must take it whole.
    static void expectHostStateCarries(MorthwickProcessor& processor, const juce::String& name)
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        MorthwickProcessor fresh;
        fresh.setStateInformation(state.getData(), int(state.getSize()));
        EXPECT_EQ(fresh.getCurrentPresetName(), name);
        EXPECT_EQ(allPlainValues(fresh), allPlainValues(processor));
        EXPECT_EQ(fresh.changeCounter.load(), 1) << "the state was refused";
    }

    juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE(file.loadFileAsData(data)) << file.getFullPathName();
        return data;
    }

    juce::File folder;

private:
    TemporaryPresetHome presetHome;
};
} // namespace

// Saved, loaded back and carried through the host state, a name keeps what XML carries and
// loses nothing else: the name the processor holds after the save is the one every reader gets.
TEST_F(PresetSaving, NamesOfEveryCharacterClassReadBackAsSaved)
{
    for (const auto& c : nameCases())
    {
        SCOPED_TRACE(c.what);
        MorthwickProcessor processor;
        setDistinctValues(processor);
        ASSERT_TRUE(processor.saveUserPreset(c.typed));
        const auto saved = processor.getCurrentPresetName();
        EXPECT_EQ(saved.substring(0, 60), c.kept);
        expectHostStateCarries(processor, c.kept);

        const auto file = MorthwickProcessor::getUserPresetFile(c.typed);
        MorthwickProcessor other;
        ASSERT_TRUE(other.loadUserPreset(file)) << "the saved preset does not load";
        EXPECT_EQ(other.getCurrentPresetName(), c.kept);
        EXPECT_EQ(plainValue(other, "delayTime"), 777.0f);
        expectHostStateCarries(other, c.kept);
        EXPECT_TRUE(file.deleteFile());
    }
}

// A preset that stores no name takes its file's, which may hold anything a file name can.
TEST_F(PresetSaving, NameTakenFromAFileNameCrossesTheHostState)
{
    ASSERT_TRUE(folder.createDirectory().wasOk());
    for (const juce::juce_wchar c : {0xffff, 0xfffe, 0x0b, 0x01})
    {
        SCOPED_TRACE(juce::String::toHexString(int(c)).toStdString());
        const auto file = folder.getChildFile(verseWith(c) + ".morthwick");
        ASSERT_TRUE(file.replaceWithText(
            "<MorthwickPreset><PARAM id=\"growl\" value=\"0.625\"/></MorthwickPreset>"));
        MorthwickProcessor processor;
        ASSERT_TRUE(processor.loadUserPreset(file));
        EXPECT_EQ(processor.getCurrentPresetName(), "Verse Take 2");
        expectHostStateCarries(processor, "Verse Take 2");
        EXPECT_TRUE(file.deleteFile());
    }
}

// Under a file-size limit a 3 KB preset is stored cut short and the system reports no error for
// that write: the save fails, the old preset stays byte for byte, and no temporary file is left;
// the same for a preset of a new name, which is not written at all.
TEST_F(PresetSaving, ShortWriteFailsAndLeavesTheOldPreset)
{
    MorthwickProcessor processor;
    ASSERT_TRUE(processor.saveUserPreset("Lead"));
    const auto file = MorthwickProcessor::getUserPresetFile("Lead");
    const auto original = bytesOf(file);
    ASSERT_GT(original.getSize(), size_t(2048));
    setDistinctValues(processor);

    for (const juce::String name : {"Lead", "Fresh"})
    {
        SCOPED_TRACE(name);
        const Snapshot before(processor);
        bool saved = true;
        {
            const FileSizeLimit limit(2048);
            saved = processor.saveUserPreset(name);
        }
        EXPECT_FALSE(saved) << "a preset cut short was taken for saved";
        EXPECT_TRUE(Snapshot(processor) == before);
        EXPECT_EQ(bytesOf(file), original);
        EXPECT_EQ(rawEntryNames(folder), std::vector<std::string>{"Lead.morthwick"});
    }

    // Without the limit the same save goes through.
    EXPECT_TRUE(processor.saveUserPreset("Lead"));
    MorthwickProcessor other;
    ASSERT_TRUE(other.loadUserPreset(file));
    EXPECT_EQ(plainValue(other, "delayTime"), 777.0f);
}

// A preset that is a link (a pack unpacked from an archive may hold links to anywhere) is
// replaced by a plain file, and nothing is written through it.
TEST_F(PresetSaving, SavingOverALinkReplacesTheLinkItself)
{
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto elsewhere = folder.getParentDirectory().getChildFile("elsewhere.txt");
    ASSERT_TRUE(elsewhere.replaceWithText("not a preset"));
    const auto file = folder.getChildFile("Linked.morthwick");
    ASSERT_EQ(
        ::symlink(elsewhere.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    MorthwickProcessor processor;
    ASSERT_TRUE(processor.saveUserPreset("Linked"));
    EXPECT_FALSE(file.isSymbolicLink());
    EXPECT_EQ(elsewhere.loadFileAsString(), "not a preset");
    MorthwickProcessor other;
    EXPECT_TRUE(other.loadUserPreset(file));
    EXPECT_EQ(rawEntryNames(folder), std::vector<std::string>{"Linked.morthwick"});
}
