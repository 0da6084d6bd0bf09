// SAVE, REPLACE and DELETE: the dialogs the window shows, what each answer writes or deletes,
// the failures it reports, and that nothing runs once the window has closed.

#include "ConfigFolderUnderRoot.h"
#include "LiveEditorSupport.h"

using namespace live;

namespace
{
const ExpectedDialog emptyNameMessage =
    messageDialog("SAVE PRESET", "Please enter a name for the preset.");

// Buttons are listed in answer order: answer(0) is Save and answer(1) is Cancel, as the cancel
// test shows. This is the only expectation here built with true and an initial text, which the
// tests compare against the dialog's text field.
ExpectedDialog saveDialog(const juce::String& initialText)
{
    return {"SAVE PRESET", "Name your preset:", true, initialText, {"Save", "Cancel"}};
}

// The name is quoted as typed but trimmed, with its case kept: " Demon " is refused as "Demon" and
// "DEMON" as "DEMON", so the factory check ignores case.
ExpectedDialog factoryNameMessage(const juce::String& name)
{
    return messageDialog("SAVE PRESET",
                         "\"" + name + "\" is a factory preset name. Please choose another name.");
}

// Replace is answer(0) and Cancel answer(1); the quoted name is trimmed, so typing "  Choir " asks
// about "Choir".
ExpectedDialog replaceDialog(const juce::String& name)
{
    return {"REPLACE PRESET?",
            "A preset named \"" + name + "\" already exists. Replace it with the current settings?",
            false,
            {},
            {"Replace", "Cancel"}};
}

// The quoted name is the entry's file name without its extension, not the name the file stores: a
// file moved to "Day.morthwick" is offered as "Day".
ExpectedDialog deleteDialog(const juce::String& name)
{
    return {"DELETE PRESET?",
            "Delete \"" + name + "\"? This can't be undone.",
            false,
            {},
            {"Delete", "Cancel"}};
}

class PresetFlows : public LiveEditorTest
{
protected:
    // Sends one key to whichever component handles it: the text field when it sits directly in the
    // dialog, otherwise the dialog itself. It then drains the message queue, because an answer is
    // handled a turn later and would not yet have closed the dialog.
    void pressKey(PresetDialog& dialog, int keyCode)
    {
        const juce::KeyPress key(keyCode);
        if (dialog.getTextField().getParentComponent() == &dialog)
            dialog.getTextField().keyPressed(key);
        else
            dialog.keyPressed(key);
        drainMessages();
    }

    // Opens the window and leaves a dialog on show: the SAVE dialog with a name typed, the
    // REPLACE question (the name typed is "Keep Me"), the DELETE question or a message.
    enum class Left
    {
        save,
        replace,
        deletion,
        message
    };
    // Each case needs the fixture in a fitting state. The replace case asks only if a "Keep Me"
    // preset already exists. The deletion case asks only if a user preset is selected. Both
    // callers save "Keep Me" first.
    EditorInspector openWithDialog(Left dialog)
    {
        auto ui = open();
        switch (dialog)
        {
        case Left::save:
            ui.showSaveDialog();
            // dontSendNotification only places "Fresh" in the field; nothing is saved until the
            // dialog is answered.
            ui.activeDialog()->getTextField().setText("Fresh", juce::dontSendNotification);
            break;
        case Left::replace:
            saveAs("Keep Me");
            break;
        case Left::deletion:
            ui.confirmDeletePreset();
            break;
        case Left::message:
            ui.showMessage("SAVE PRESET", "Please enter a name for the preset.");
            break;
        }
        return ui;
    }
};
} // namespace

// The check compares whole texts: one character off is told apart.
TEST_F(PresetFlows, DialogCheckTellsOneCharacterApart)
{
    auto ui = open();
    ui.showSaveDialog();
    EXPECT_TRUE(showsDialog(ui, saveDialog("")));
    // Each wrong expectation differs from the real dialog by a single character: ';' for ':' here,
    // and an extra 'S' in the title below.
    auto wrongMessage = saveDialog("");
    wrongMessage.message = "Name your preset;";
    EXPECT_FALSE(showsDialog(ui, wrongMessage));
    auto wrongTitle = saveDialog("");
    wrongTitle.title = "SAVE PRESETS";
    EXPECT_FALSE(showsDialog(ui, wrongTitle));
}

TEST_F(PresetFlows, SaveChecksTheTypedName)
{
    // savedAs is the preset name expected after a successful save, which may differ from the typed
    // text by trimming; refusal is checked only when savedAs is null.
    struct Case
    {
        const char* typed;
        const char* savedAs; // nullptr: refused with the message below
        ExpectedDialog refusal;
    };
    // The cases run in order on one window, so the two accepted saves stay on disk, and every
    // later refusal is checked against a folder that already holds them.
    const Case cases[] = {
        {"  Dark Choir  ", "Dark Choir", {}},
        {"A/B", "A/B", {}},
        {" Demon ", nullptr, factoryNameMessage("Demon")},
        {"demon", nullptr, factoryNameMessage("demon")},
        {"DEMON", nullptr, factoryNameMessage("DEMON")},
        {"init (clean)", nullptr, factoryNameMessage("init (clean)")},
        // Its file would be "Demon", the factory program's name.
        {"Demon?", nullptr, factoryNameMessage("Demon?")},
        {"Wen:digo", nullptr, factoryNameMessage("Wen:digo")},
        {"", nullptr, emptyNameMessage},
        {"   ", nullptr, emptyNameMessage},
        // Nothing of it may stand in a file name.
        {"???", nullptr, emptyNameMessage},
        {" ? * ", nullptr, emptyNameMessage},
    };

    auto ui = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String("typed \"") + c.typed + "\"");
        // Snapshots taken before each attempt prove that a refused name writes no file and loads
        // nothing.
        const auto filesBefore = presetFileNames();
        const int counter = processor->changeCounter.load();
        saveAs(c.typed);

        if (c.savedAs != nullptr)
        {
            EXPECT_EQ(ui.activeDialog(), nullptr);
            EXPECT_EQ(processor->getCurrentPresetName(), c.savedAs);
            // "A/B" keeps its slash as the preset name while its file is "AB.morthwick", so the
            // file is found through getUserPresetFile rather than by appending the extension.
            EXPECT_TRUE(MorthwickProcessor::getUserPresetFile(c.savedAs).existsAsFile());
            EXPECT_EQ(processor->changeCounter.load(), counter + 1);
            // Listed and selected at once, without waiting for a tick.
            EXPECT_EQ(ui.lastChangeCount(), processor->changeCounter.load());
            // User entries take ids from 1001 upward in userPresetFiles order, so id - 1001
            // indexes that array.
            const int id = ui.presetBox().getSelectedId();
            ASSERT_GE(id, 1001);
            EXPECT_EQ(ui.userPresetFiles()[id - 1001],
                      MorthwickProcessor::getUserPresetFile(c.savedAs));
            EXPECT_TRUE(ui.deletePresetButton().isEnabled());
            continue;
        }

        EXPECT_TRUE(showsDialog(ui, c.refusal));
        EXPECT_EQ(presetFileNames(), filesBefore);
        EXPECT_EQ(processor->changeCounter.load(), counter);
        // The refusal is a single-button message, so answer(0) is its only button and closes it.
        answer(0);
        EXPECT_EQ(ui.activeDialog(), nullptr);
    }
    // Only the two accepted cases wrote files: the trimmed "Dark Choir" and "AB", the file of
    // "A/B".
    EXPECT_EQ(presetFileNames(), juce::StringArray({"AB.morthwick", "Dark Choir.morthwick"}));
}

TEST_F(PresetFlows, CancelInTheSaveDialogWritesAndShowsNothing)
{
    auto ui = open();
    // The same check runs twice, once with the Cancel button and once with Escape.
    for (const bool byKey : {false, true})
    {
        ui.showSaveDialog();
        auto* dialog = ui.activeDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getTextField().setText("Never Saved", juce::dontSendNotification);
        if (byKey)
            pressKey(*dialog, juce::KeyPress::escapeKey);
        else
            answer(1);
        EXPECT_EQ(ui.activeDialog(), nullptr) << (byKey ? "Escape" : "Cancel");
        // Saving would create the presets folder, so its absence proves that neither way of
        // cancelling wrote anything.
        EXPECT_FALSE(folder.exists());
    }
}

TEST_F(PresetFlows, ReturnInTheSaveDialogSaves)
{
    auto ui = open();
    ui.showSaveDialog();
    auto* dialog = ui.activeDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->getTextField().setText("By Return", juce::dontSendNotification);
    pressKey(*dialog, juce::KeyPress::returnKey);
    EXPECT_EQ(ui.activeDialog(), nullptr);
    EXPECT_TRUE(folder.getChildFile("By Return.morthwick").existsAsFile());
}

TEST_F(PresetFlows, SaveDialogStartsEmptyOnAFactoryProgramAndWithTheNameOnAUserPreset)
{
    auto ui = open();
    ui.showSaveDialog();
    EXPECT_TRUE(showsDialog(ui, saveDialog("")));
    answer(1);

    // savePreset writes outside the window; refreshPresetList lists the new file so the box can
    // select it, and the dialog then starts with its name.
    savePreset("My Sound");
    ui.refreshPresetList();
    ui.showSaveDialog();
    EXPECT_TRUE(showsDialog(ui, saveDialog("My Sound")));
    answer(1);

    // Nothing selected: the name shown as text is not offered.
    ui.presetBox().setSelectedId(0, juce::dontSendNotification);
    ui.showSaveDialog();
    EXPECT_TRUE(showsDialog(ui, saveDialog("")));
}

TEST_F(PresetFlows, ExistingNameAsksBeforeReplacing)
{
    setPlainValue(*processor, "pitch", 3.0f);
    const auto file = savePreset("Choir");
    const auto original = file.loadFileAsString();
    // Program 2 and pitch -7 make the current settings differ from those stored in "Choir" (pitch
    // 3), so a replaced file can be told from the original.
    processor->setCurrentProgram(2);
    setPlainValue(*processor, "pitch", -7.0f);
    auto ui = open();

    struct Answer
    {
        const char* how;
        bool replaces;
    };
    // Cancel and Escape run first and must leave the file untouched; Replace comes last, so the
    // checks after the loop see the replaced file.
    for (const auto& a :
         {Answer{"Cancel", false}, Answer{"Escape", false}, Answer{"Replace", true}})
    {
        SCOPED_TRACE(a.how);
        saveAs("  Choir ");
        ASSERT_TRUE(showsDialog(ui, replaceDialog("Choir")));
        EXPECT_EQ(file.loadFileAsString(), original);
        const juce::String how = a.how;
        if (how == "Escape")
            pressKey(*ui.activeDialog(), juce::KeyPress::escapeKey);
        else
            answer(how == "Replace" ? 0 : 1);
        EXPECT_EQ(ui.activeDialog(), nullptr);
        EXPECT_EQ(file.loadFileAsString() != original, a.replaces);
    }

    EXPECT_EQ(processor->getCurrentPresetName(), "Choir");
    EXPECT_EQ(ui.presetBox().getSelectedId(), 1001);
    EXPECT_TRUE(ui.deletePresetButton().isEnabled());
    // Loading the file back gives pitch -7, which shows that Replace wrote the settings current at
    // the time, not those the preset held before.
    ASSERT_TRUE(processor->loadUserPreset(file));
    EXPECT_EQ(plainValue(*processor, "pitch"), -7.0f);
}

TEST_F(PresetFlows, ReturnInTheReplaceDialogReplaces)
{
    const auto file = savePreset("Choir");
    // Moving the modification time back to 2001 makes a rewrite show as a later year, even when
    // the save happens within the same second as the first.
    file.setLastModificationTime(juce::Time(2001, 0, 1, 0, 0));
    auto ui = open();
    saveAs("Choir");
    ASSERT_TRUE(showsDialog(ui, replaceDialog("Choir")));
    pressKey(*ui.activeDialog(), juce::KeyPress::returnKey);
    EXPECT_EQ(ui.activeDialog(), nullptr);
    EXPECT_GT(file.getLastModificationTime().getYear(), 2001);
}

TEST_F(PresetFlows, SaveIntoAFolderThatCannotBeMadeNamesTheFolder)
{
    // Tests may run as root, which ignores permissions: a plain file stands where the folder
    // should be.
    ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
    // A plain file where the folder belongs makes the folder impossible to create, even for root.
    ASSERT_TRUE(folder.replaceWithText("in the way"));
    auto ui = open();
    const auto name = processor->getCurrentPresetName();
    const int counter = processor->changeCounter.load();

    saveAs("Lost");
    EXPECT_TRUE(showsDialog(
        ui, messageDialog("Couldn't save preset", "Morthwick couldn't write the preset file to:\n" +
                                                      folder.getFullPathName())));
    EXPECT_EQ(processor->getCurrentPresetName(), name);
    EXPECT_EQ(processor->changeCounter.load(), counter);
    // The file standing in the way survives the failed save, so the window removes nothing to make
    // room.
    EXPECT_TRUE(folder.existsAsFile());
    answer(0);
    EXPECT_EQ(ui.activeDialog(), nullptr);
}

TEST_F(PresetFlows, DeleteDoesNothingOnAFactoryProgramOrNothingSelected)
{
    savePreset("Mine");
    processor->setCurrentProgram(4);
    auto ui = open();
    // Factory program 4 has id 5, since factory ids are the program index plus one.
    ASSERT_EQ(ui.presetBox().getSelectedId(), 5);

    ui.confirmDeletePreset();
    EXPECT_EQ(ui.activeDialog(), nullptr);
    // With nothing selected, DELETE must not fall back to the name shown as text.
    ui.presetBox().setSelectedId(0, juce::dontSendNotification);
    ui.confirmDeletePreset();
    EXPECT_EQ(ui.activeDialog(), nullptr);
    EXPECT_EQ(presetFileNames(), juce::StringArray({"Mine.morthwick"}));
}

TEST_F(PresetFlows, DeletingTheCurrentUserPresetLeavesItsNameAsText)
{
    savePreset("Other");
    const auto file = savePreset("Doomed");
    const auto values = allPlainValues(*processor);
    auto ui = open();
    // "Doomed" sorts before "Other", so it is 1001, and it is selected because it was the last
    // preset saved.
    ASSERT_EQ(ui.presetBox().getSelectedId(), 1001);

    ui.confirmDeletePreset();
    ASSERT_TRUE(showsDialog(ui, deleteDialog("Doomed")));
    answer(1);
    EXPECT_TRUE(file.existsAsFile());

    // The button's click handler must reach the same question that confirmDeletePreset shows.
    ASSERT_TRUE(ui.deletePresetButton().onClick != nullptr);
    ui.deletePresetButton().onClick();
    ASSERT_TRUE(showsDialog(ui, deleteDialog("Doomed")));
    pressKey(*ui.activeDialog(), juce::KeyPress::escapeKey);
    EXPECT_TRUE(file.existsAsFile());

    ui.confirmDeletePreset();
    answer(0);
    EXPECT_EQ(ui.activeDialog(), nullptr);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(presetFileNames(), juce::StringArray({"Other.morthwick"}));
    // Once the entry is gone the box has no selection but keeps showing the name. The processor
    // also keeps that name and its values, so deleting a preset loads nothing.
    EXPECT_EQ(ui.presetBox().getSelectedId(), 0);
    EXPECT_EQ(ui.presetBox().getText(), "Doomed");
    EXPECT_FALSE(ui.deletePresetButton().isEnabled());
    EXPECT_EQ(processor->getCurrentPresetName(), "Doomed");
    EXPECT_EQ(allPlainValues(*processor), values);
}

TEST_F(PresetFlows, FailedDeleteSaysSoAndRefreshesTheList)
{
    const auto gone = savePreset("Gone");
    const auto kept = savePreset("Kept");
    const auto stuck = savePreset("Stuck");
    auto ui = open();
    // dontSendNotification selects an entry without loading it, so only the delete path runs.
    const auto select = [&](const juce::File& file)
    {
        const int index = ui.userPresetFiles().indexOf(file);
        ASSERT_GE(index, 0) << file.getFullPathName();
        ui.presetBox().setSelectedId(1001 + index, juce::dontSendNotification);
    };

    // Gone before the answer: the user is told, and the list no longer shows it.
    select(gone);
    ui.confirmDeletePreset();
    ASSERT_TRUE(showsDialog(ui, deleteDialog("Gone")));
    // The file disappears between the question and the answer, so the delete itself fails.
    ASSERT_TRUE(gone.deleteFile());
    answer(0);
    EXPECT_TRUE(showsDialog(
        ui, messageDialog("Couldn't delete preset", "Morthwick couldn't delete the preset file:\n" +
                                                        gone.getFullPathName())));
    // After the failure the list is read again from disk: "Gone" drops out, while "Kept" and
    // "Stuck" remain.
    EXPECT_EQ(ui.userPresetFiles(), juce::Array<juce::File>({kept, stuck}));
    answer(0);

    // Something that cannot be deleted as a file stands in its place (a folder with content:
    // tests may run as root, which ignores permissions).
    select(stuck);
    ui.confirmDeletePreset();
    ASSERT_TRUE(showsDialog(ui, deleteDialog("Stuck")));
    ASSERT_TRUE(stuck.deleteFile());
    // A folder with content at the same path cannot be removed as a file, so this delete fails
    // even for root.
    ASSERT_TRUE(stuck.getChildFile("inside").create().wasOk());
    answer(0);
    EXPECT_TRUE(showsDialog(
        ui, messageDialog("Couldn't delete preset", "Morthwick couldn't delete the preset file:\n" +
                                                        stuck.getFullPathName())));
    EXPECT_TRUE(stuck.getChildFile("inside").existsAsFile());
    // The folder no longer counts as a preset file, so the refresh drops "Stuck" from the list
    // although it still exists on disk.
    EXPECT_EQ(ui.userPresetFiles(), juce::Array<juce::File>({kept}));
    EXPECT_TRUE(kept.existsAsFile());
}

TEST_F(PresetFlows, SingleButtonMessageClosesOnReturnAndEscape)
{
    auto ui = open();
    for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        ui.showMessage("Couldn't load preset", "That preset file is missing or damaged.");
        pressKey(*ui.activeDialog(), key);
        EXPECT_EQ(ui.activeDialog(), nullptr);
    }
}

TEST_F(PresetFlows, SecondDialogReplacesTheFirstWhoseAnswerNeverArrives)
{
    auto ui = open();
    ui.showSaveDialog();
    // A SafePointer becomes null when the dialog it watches is destroyed.
    juce::Component::SafePointer<PresetDialog> first(ui.activeDialog());
    ui.showMessage("SAVE PRESET", "Please enter a name for the preset.");
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(showsDialog(ui, emptyNameMessage));
    // The new dialog must be the editor's last child, which puts it in front of everything else.
    EXPECT_EQ(editor->getNumChildComponents(),
              editor->getIndexOfChildComponent(ui.activeDialog()) + 1);
    // Draining runs anything the first dialog posted; the message must survive it.
    drainMessages();
    EXPECT_TRUE(showsDialog(ui, emptyNameMessage));
}

// The answer is handled a turn later; a dialog shown in between must stay.
TEST_F(PresetFlows, PostedAnswerLeavesADialogShownSinceInPlace)
{
    auto ui = open();
    ui.showSaveDialog();
    ui.activeDialog()->getTextField().setText("Late", juce::dontSendNotification);
    // finish posts Cancel without handling it; the message shown next must not be closed when the
    // Cancel arrives.
    ui.activeDialog()->finish(1);
    ui.showMessage("Couldn't load preset", "That preset file is missing or damaged.");
    drainMessages();
    EXPECT_TRUE(showsDialog(
        ui, messageDialog("Couldn't load preset", "That preset file is missing or damaged.")));

    // A "Save" answered before the next dialog still saves, and leaves that dialog too.
    ui.showSaveDialog();
    ui.activeDialog()->getTextField().setText("Late", juce::dontSendNotification);
    // Unlike Cancel, a posted Save still writes "Late", yet it must not close the dialog shown
    // after it.
    ui.activeDialog()->finish(0);
    ui.showMessage("SAVE PRESET", "Please enter a name for the preset.");
    drainMessages();
    EXPECT_TRUE(showsDialog(ui, emptyNameMessage));
    EXPECT_TRUE(folder.getChildFile("Late.morthwick").existsAsFile());
}

TEST_F(PresetFlows, ClosingTheWindowWithADialogOpenRunsNoHandler)
{
    const auto file = savePreset("Keep Me");
    const auto original = file.loadFileAsString();
    setPlainValue(*processor, "pitch", 9.0f);

    // The SAVE dialog, the REPLACE question and the DELETE question, each left open.
    for (const auto which : {Left::save, Left::replace, Left::deletion})
    {
        SCOPED_TRACE(int(which));
        auto ui = openWithDialog(which);
        if (which == Left::replace)
        {
            ASSERT_TRUE(showsDialog(ui, replaceDialog("Keep Me")));
        }
        if (which == Left::deletion)
        {
            ASSERT_TRUE(showsDialog(ui, deleteDialog("Keep Me")));
        }
        juce::Component::SafePointer<PresetDialog> dialog(ui.activeDialog());
        // Closing the editor must destroy the open dialog. The drain that follows runs anything
        // still queued, and neither the file nor the folder may change: "Fresh" is never saved and
        // nothing is replaced or deleted.
        closeEditor();
        EXPECT_EQ(dialog, nullptr);
        drainMessages();
        EXPECT_EQ(file.loadFileAsString(), original);
        EXPECT_EQ(presetFileNames(), juce::StringArray({"Keep Me.morthwick"}));
    }
}

TEST_F(PresetFlows, ClosingTheWindowWithAnAnswerPostedRunsNoHandler)
{
    const auto file = savePreset("Keep Me");
    const auto original = file.loadFileAsString();
    setPlainValue(*processor, "pitch", 9.0f);
    const int counter = processor->changeCounter.load();

    for (const auto which : {Left::save, Left::replace, Left::deletion, Left::message})
    {
        SCOPED_TRACE(int(which));
        auto ui = openWithDialog(which);
        ASSERT_NE(ui.activeDialog(), nullptr);
        // "Save", "Replace", "Delete" or "OK": answered, but not yet handled.
        ui.activeDialog()->finish(0);
        ASSERT_NE(ui.activeDialog(), nullptr);
        closeEditor();
        drainMessages();
        EXPECT_EQ(file.loadFileAsString(), original);
        EXPECT_EQ(presetFileNames(), juce::StringArray({"Keep Me.morthwick"}));
        EXPECT_EQ(processor->changeCounter.load(), counter);
    }
}

// A window with lit meters, then with the SAVE dialog over it: the dialog's card shows no meter.
TEST_F(PresetFlows, WindowImagesWithLitMetersAndWithADialog)
{
    auto ui = open();
    processor->inputPeak = 0.5f;
    processor->outputPeak = 1.0f;
    // The tick lets the meters take up the peaks set just before, ahead of the snapshot.
    ui.tick();
    const auto meters = ui.meterArea();
    const auto lit = pixelprobe::snapshot(*editor);
    EXPECT_TRUE(writePng(lit, imageFolder().getChildFile("window-lit-meters.png")));

    ui.showSaveDialog();
    ui.activeDialog()->getTextField().setText("Dark Choir", juce::dontSendNotification);
    // This snapshot is taken before the failure message replaces the SAVE dialog, so the zero
    // counts below concern the SAVE dialog's card.
    const auto withDialog = pixelprobe::snapshot(*editor);
    EXPECT_TRUE(writePng(withDialog, imageFolder().getChildFile("window-save-dialog.png")));
    ui.showMessage("Couldn't save preset",
                   "Morthwick couldn't write the preset file to:\n" + folder.getFullPathName());
    EXPECT_TRUE(writePng(pixelprobe::snapshot(*editor),
                         imageFolder().getChildFile("window-save-failed.png")));

    if (meters.isEmpty())
        GTEST_SKIP() << "the window lays out no meter area";
    // The meter area grows by 6 pixels on each side and is clipped to the image, so the crop never
    // reaches outside the snapshot.
    const auto around = meters.expanded(6).getIntersection(lit.getBounds());
    EXPECT_TRUE(
        writePng(lit.getClippedImage(around).rescaled(around.getWidth() * 5, around.getHeight() * 5,
                                                      juce::Graphics::lowResamplingQuality),
                 imageFolder().getChildFile("meters-lit-zoomed.png")));
    const auto segmentsLit = [](const juce::Image& image, juce::Rectangle<float> bounds)
    { return countLit(litSegments(image, bounds)); };
    EXPECT_EQ(segmentsLit(lit, outMeterBounds(meters)), 18);
    EXPECT_EQ(segmentsLit(lit, inMeterBounds(meters)), 15);
    EXPECT_EQ(segmentsLit(withDialog, outMeterBounds(meters)), 0);
    EXPECT_EQ(segmentsLit(withDialog, inMeterBounds(meters)), 0);
}

// A name as long as the SAVE field takes saves although its file name comes near the file
// system's 255-byte limit (59 four-byte characters make 246 bytes with the extension).
TEST_F(PresetFlows, NamesNearTheFileNameLimitSave)
{
    // A single character encoded as four UTF-8 bytes.
    const auto devil = juce::String(juce::CharPointer_UTF8("\xf0\x9f\x98\x88"));
    auto ui = open();
    // 60 characters make 240 bytes, plus 10 for ".morthwick", giving 250; that stays under 255
    // while filling the 60-character field.
    for (const int count : {59, 60})
    {
        SCOPED_TRACE(count);
        const auto name = juce::String::repeatedString(devil, count);
        saveAs(name);
        EXPECT_EQ(ui.activeDialog(), nullptr);
        const auto file = MorthwickProcessor::getUserPresetFile(name);
        EXPECT_TRUE(file.existsAsFile());
        EXPECT_EQ(processor->getCurrentPresetName(), name);
        const int id = ui.presetBox().getSelectedId();
        ASSERT_GE(id, 1001);
        EXPECT_EQ(ui.userPresetFiles()[id - 1001], file);
        EXPECT_EQ(ui.presetBox().getText(), name);
        EXPECT_TRUE(ui.deletePresetButton().isEnabled());
    }
    // The two names differ in length, so each save wrote its own file and neither replaced the
    // other.
    EXPECT_EQ(presetFileNames().size(), 2);
}

// With the configuration folder directly under the root (/tmp), the window saves and lists
// presets there.
TEST_F(PresetFlows, ConfigurationFolderDirectlyUnderTheRootSaves)
{
    ConfigFolderUnderRoot config;
    // enter must succeed before the window opens, or the presets would not go under /tmp.
    ASSERT_NO_FATAL_FAILURE(config.enter(home, juce::File("/tmp")));
    auto ui = open();
    // The preset is saved and looked for under the name config.uniqueName returns, not under the
    // bare text.
    const auto name = config.uniqueName("Window Under Tmp");

    saveAs(name);
    EXPECT_EQ(ui.activeDialog(), nullptr);
    // The file is expected at this fixed path under the root, not inside the test's home folder.
    const auto file =
        juce::File("/tmp/Thornquill/Morthwick/Presets").getChildFile(name + ".morthwick");
    EXPECT_TRUE(file.existsAsFile());
    const int id = ui.presetBox().getSelectedId();
    ASSERT_GE(id, 1001);
    EXPECT_EQ(ui.userPresetFiles()[id - 1001], file);
    EXPECT_TRUE(ui.deletePresetButton().isEnabled());
    config.leave();
}
