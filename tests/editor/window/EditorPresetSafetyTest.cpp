// What the preset bar must never lose: a pasted name of any character reads back and crosses
// the host state, a save cut short says so and leaves the old file, SAVE over the selected entry
// replaces that entry's file and no other, and the folder is read only when something changed
// it.

#include "FileSizeLimit.h"
#include "LiveEditorSupport.h"
#include "PresetNameCases.h"
#include "RawFolder.h"

using namespace live;

namespace
{
// The whole menu of the box, one line per entry.
juce::StringArray menuOf(juce::ComboBox& box)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        lines.add(juce::String(item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)") +
                  (item.isSectionHeader ? " #" : "") + (item.isSeparator ? " ---" : ""));
    }
    return lines;
}

class PresetSafety : public LiveEditorTest
{
protected:
    // Pastes text into the SAVE dialog's field, as the clipboard reaches it, and presses "Save";
    // a REPLACE question is answered "Replace".
    void pasteAndSave(const juce::String& text)
    {
        ui().showSaveDialog();
        auto* dialog = ui().activeDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getTextField().selectAll();
        dialog->getTextField().insertTextAtCaret(text);
        answer(0);
        if (auto* question = ui().activeDialog();
            question != nullptr && question->getNumButtons() == 2 &&
            question->getButton(0)->getButtonText() == "Replace")
            answer(0);
    }

    void press(juce::TextButton& button)
    {
        ASSERT_TRUE(button.onClick != nullptr);
        button.onClick();
    }

    juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE(file.loadFileAsData(data)) << file.getFullPathName();
        return data;
    }

    juce::File writeStoring(const juce::String& fileName, const juce::String& storedName,
                            float pitch)
    {
        return writeFile(fileName, "<MorthwickPreset name=\"" + storedName +
                                       "\"><PARAM id=\"pitch\" value=\"" + juce::String(pitch) +
                                       "\"/></MorthwickPreset>");
    }

    int entryOf(const juce::File& file) { return 1001 + ui().userPresetFiles().indexOf(file); }
};

const ExpectedDialog saveFailedMessage(const juce::File& folder)
{
    return messageDialog("Couldn't save preset", "Morthwick couldn't write the preset file to:\n" +
                                                     folder.getFullPathName());
}
} // namespace

// Each name pasted into the SAVE field is saved as the name it is kept as, loads back under it,
// is stepped to with it, and crosses the host state into a fresh instance with every value.
TEST_F(PresetSafety, PastedNamesOfEveryCharacterClassReadBackAndCrossTheHostState)
{
    auto bar = open();
    int round = 0;
    for (const auto& c : morthwick::test::nameCases())
    {
        SCOPED_TRACE(c.what);
        const float pitch = float(++round % 12);
        setPlainValue(*processor, "pitch", pitch);
        ASSERT_NO_FATAL_FAILURE(pasteAndSave(c.typed));
        EXPECT_EQ(bar.activeDialog(), nullptr) << "the save was refused";
        EXPECT_EQ(processor->getCurrentPresetName(), c.kept);
        const int id = bar.presetBox().getSelectedId();
        ASSERT_GE(id, 1001);
        const auto file = bar.userPresetFiles()[id - 1001];
        EXPECT_EQ(bar.presetBox().getText(), c.kept);

        MorthwickProcessor other;
        ASSERT_TRUE(other.loadUserPreset(file)) << "the saved preset does not load";
        EXPECT_EQ(other.getCurrentPresetName(), c.kept);

        // Away and back with "<" and ">".
        press(bar.nextPresetButton());
        bar.tick();
        setPlainValue(*processor, "pitch", pitch + 1.0f);
        press(bar.prevPresetButton());
        bar.tick();
        EXPECT_EQ(bar.activeDialog(), nullptr) << "stepping back did not load it";
        EXPECT_EQ(bar.presetBox().getSelectedId(), id);
        EXPECT_EQ(processor->getCurrentPresetName(), c.kept);
        EXPECT_EQ(plainValue(*processor, "pitch"), pitch);

        juce::MemoryBlock state;
        processor->getStateInformation(state);
        MorthwickProcessor fresh;
        fresh.setStateInformation(state.getData(), int(state.getSize()));
        EXPECT_EQ(fresh.getCurrentPresetName(), c.kept);
        EXPECT_EQ(allPlainValues(fresh), allPlainValues(*processor));
    }

    // What the steps left in the box is what reading the folder again gives.
    const auto menu = menuOf(bar.presetBox());
    const int selected = bar.presetBox().getSelectedId();
    bar.refreshPresetList();
    EXPECT_EQ(menuOf(bar.presetBox()), menu);
    EXPECT_EQ(bar.presetBox().getSelectedId(), selected);
}

// Under a file-size limit the preset is stored cut short without an error from the system:
// SAVE says it failed, the old file stays byte for byte, and no temporary file is left; the
// same for a new name, whose file is not made.
TEST_F(PresetSafety, ShortWriteShowsTheMessageAndLeavesTheOldFile)
{
    const auto file = savePreset("Lead");
    const auto original = bytesOf(file);
    ASSERT_GT(original.getSize(), size_t(2048));
    auto bar = open();
    setPlainValue(*processor, "pitch", 7.0f);

    for (const juce::String name : {"Lead", "Fresh"})
    {
        SCOPED_TRACE(name);
        const int counter = processor->changeCounter.load();
        {
            const morthwick::test::FileSizeLimit limit(2048);
            ASSERT_NO_FATAL_FAILURE(pasteAndSave(name));
        }
        EXPECT_TRUE(showsDialog(bar, saveFailedMessage(folder)));
        EXPECT_EQ(bytesOf(file), original);
        EXPECT_EQ(morthwick::test::rawEntryNames(folder),
                  std::vector<std::string>{"Lead.morthwick"});
        EXPECT_EQ(processor->changeCounter.load(), counter);
        if (bar.activeDialog() != nullptr)
            answer(0);
    }
}

// Two files store one name (a copy renamed in a file manager): SAVE on the copy offers that
// name, asks about the copy, and replaces the copy; the other file stays byte for byte. A new
// name typed there saves to the file named after it.
TEST_F(PresetSafety, SaveOverTheSelectedEntryReplacesThatEntrysFile)
{
    const auto lead = writeStoring("Lead.morthwick", "Lead", 1.0f);
    const auto copy = writeStoring("Lead old.morthwick", "Lead", 2.0f);
    const auto leadBytes = bytesOf(lead);
    auto bar = open();

    bar.presetBox().setSelectedId(entryOf(copy), juce::sendNotificationSync);
    bar.tick();
    ASSERT_EQ(plainValue(*processor, "pitch"), 2.0f);
    ASSERT_EQ(bar.presetBox().getText(), "Lead");
    setPlainValue(*processor, "pitch", 7.0f);

    bar.showSaveDialog();
    ASSERT_TRUE(
        showsDialog(bar, {"SAVE PRESET", "Name your preset:", true, "Lead", {"Save", "Cancel"}}));
    answer(0);
    EXPECT_TRUE(showsDialog(bar, {"REPLACE PRESET?",
                                  "A preset named \"Lead\" already exists in \"Lead old\". "
                                  "Replace it with the current settings?",
                                  false,
                                  {},
                                  {"Replace", "Cancel"}}));
    ASSERT_NE(bar.activeDialog(), nullptr);
    answer(0);

    EXPECT_EQ(bytesOf(lead), leadBytes) << "another file was overwritten";
    EXPECT_EQ(morthwick::test::rawEntryNames(folder),
              std::vector<std::string>({"Lead old.morthwick", "Lead.morthwick"}));
    MorthwickProcessor other;
    ASSERT_TRUE(other.loadUserPreset(copy));
    EXPECT_EQ(plainValue(other, "pitch"), 7.0f);
    EXPECT_EQ(other.getCurrentPresetName(), "Lead");
    EXPECT_EQ(bar.presetBox().getSelectedId(), entryOf(copy));

    // A new name on the same entry: its own file; the copy stays.
    const auto copyBytes = bytesOf(copy);
    setPlainValue(*processor, "pitch", -3.0f);
    ASSERT_NO_FATAL_FAILURE(pasteAndSave("Bass"));
    EXPECT_EQ(bar.activeDialog(), nullptr);
    EXPECT_EQ(bytesOf(copy), copyBytes);
    EXPECT_EQ(bytesOf(lead), leadBytes);
    EXPECT_TRUE(folder.getChildFile("Bass.morthwick").existsAsFile());
}

// The list is read when the window opens, after its own save or delete, and when a step finds
// an entry gone; a step, a program change and the refresh after each read nothing, so a file
// put there meanwhile is not listed until then.
TEST_F(PresetSafety, FolderIsReadOnlyWhenSomethingChangedIt)
{
    const auto a = savePreset("A");
    const auto c = savePreset("C");
    auto bar = open();
    const juce::Array<juce::File> opened{a, c};
    ASSERT_EQ(bar.userPresetFiles(), opened);

    const auto b = writeStoring("B.morthwick", "B", 3.0f);
    bar.presetBox().setSelectedId(1001, juce::sendNotificationSync);
    bar.tick();
    press(bar.nextPresetButton());
    bar.tick();
    EXPECT_EQ(processor->getCurrentPresetName(), "C");
    bar.presetBox().setSelectedId(3, juce::sendNotificationSync);
    bar.tick();
    processor->setCurrentProgram(5);
    bar.tick();
    EXPECT_EQ(bar.userPresetFiles(), opened);
    EXPECT_EQ(bar.presetBox().getSelectedId(), 6);

    ASSERT_NO_FATAL_FAILURE(pasteAndSave("D"));
    const auto d = MorthwickProcessor::getUserPresetFile("D");
    EXPECT_EQ(bar.userPresetFiles(), juce::Array<juce::File>({a, b, c, d}));

    // Stepping onto an entry whose file has gone reads the folder again.
    ASSERT_TRUE(c.deleteFile());
    const auto e = writeStoring("E.morthwick", "E", 4.0f);
    bar.presetBox().setSelectedId(1002, juce::sendNotificationSync);
    bar.tick();
    press(bar.nextPresetButton());
    EXPECT_TRUE(showsDialog(
        bar, messageDialog("Couldn't load preset", "That preset file is missing or damaged.")));
    EXPECT_EQ(bar.userPresetFiles(), juce::Array<juce::File>({a, b, d, e}));
    EXPECT_EQ(processor->getCurrentPresetName(), "B");
    answer(0);
}
