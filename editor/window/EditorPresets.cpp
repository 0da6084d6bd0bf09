#include "PresetFolder.h"
#include "PresetNames.h"
#include "window/MorthwickEditor.h"

#include <memory>

namespace
{
// Preset box ids: 1 .. N the factory programs, this one the placeholder of an empty user
// section, and from firstUserPresetId on the files of userPresetFiles.
constexpr int placeholderId = 999;
constexpr int firstUserPresetId = 1001;

// A preset file's name as the box and the dialogs show it: anyone may have named the file.
juce::String shownName(const juce::File& file)
{
    return morthwick::presetnames::fromOutside(file.getFileNameWithoutExtension());
}
} // namespace

void MorthwickEditor::refreshPresetList()
{
    userPresetFiles = MorthwickProcessor::findUserPresets();
    userPresetIndex.rebuild(userPresetFiles);

    presetBox.clear(juce::dontSendNotification);
    presetBox.addSectionHeading("Factory");
    const int numPrograms = processorRef.getNumPrograms();
    for (int i = 0; i < numPrograms; ++i)
        if (const auto programName = processorRef.getProgramName(i); programName.isNotEmpty())
            presetBox.addItem(programName, i + 1);

    presetBox.addSeparator();
    presetBox.addSectionHeading("User Presets");
    if (userPresetFiles.isEmpty())
    {
        presetBox.addItem("(none saved yet)", placeholderId);
        presetBox.setItemEnabled(placeholderId, false);
    }
    for (int i = 0; i < userPresetFiles.size(); ++i)
        if (const auto fileName = shownName(userPresetFiles[i]); fileName.isNotEmpty())
            presetBox.addItem(fileName, firstUserPresetId + i);
    renamedPresetId = 0;

    showCurrentPreset();
}

// Reads nothing from the disk and adds no entry: what a load, a program change or a host state
// changes is only which entry is selected and what it shows.
void MorthwickEditor::showCurrentPreset()
{
    lastChangeCount = processorRef.changeCounter.load();
    const auto name = processorRef.getCurrentPresetName();

    // The entry that showed the previous preset's stored name shows its own again.
    if (renamedPresetId != 0)
    {
        presetBox.changeItemText(renamedPresetId,
                                 shownName(userPresetFiles[renamedPresetId - firstUserPresetId]));
        renamedPresetId = 0;
    }

    // The entry of the file the current preset came from, whatever name it stores. Without one
    // (a factory program, a host state) the name leads to a file, and a user file wins over a
    // factory program of the same name: it is the one that was saved.
    int selected = 0;
    const int numPrograms = processorRef.getNumPrograms();
    if (const auto currentFile = processorRef.getCurrentPresetFile(); currentFile != juce::File())
    {
        if (const int index = userPresetIndex.indexOf(currentFile); index >= 0)
            selected = firstUserPresetId + index;
    }
    else
    {
        if (const int index = userPresetIndex.indexOf(MorthwickProcessor::getUserPresetFile(name));
            index >= 0)
            selected = firstUserPresetId + index;
        for (int i = 0; i < numPrograms && selected == 0; ++i)
            if (processorRef.getProgramName(i) == name)
                selected = i + 1;
    }

    // The entry shows the name the preset stores while it is the current one, as the box shows
    // any other current name. The box takes no entry without text.
    const auto shownCurrentName = morthwick::presetnames::fromOutside(name);
    if (selected >= firstUserPresetId && shownCurrentName.isNotEmpty())
    {
        presetBox.changeItemText(selected, shownCurrentName);
        renamedPresetId = selected;
    }

    if (selected != 0)
        presetBox.setSelectedId(selected, juce::dontSendNotification);
    else
        presetBox.setText(shownCurrentName, juce::dontSendNotification);

    deletePresetButton.setEnabled(selected >= firstUserPresetId);
}

void MorthwickEditor::loadSelectedPreset()
{
    const int id = presetBox.getSelectedId();
    if (id >= firstUserPresetId && id - firstUserPresetId < userPresetFiles.size())
    {
        const auto file = userPresetFiles[id - firstUserPresetId];
        if (!processorRef.loadUserPreset(file))
        {
            showMessage("Couldn't load preset", "That preset file is missing or damaged.");
            // A file that has gone must not stay in the list to fail again: the folder is read
            // again, as only then something changed it. One that is still there stays
            // selected, so that "<" and ">" step on from it and DELETE can remove it.
            if (!morthwick::presetEntryExists(file))
                refreshPresetList();
            if (const int index = userPresetIndex.indexOf(file); index >= 0)
            {
                presetBox.setSelectedId(firstUserPresetId + index, juce::dontSendNotification);
                deletePresetButton.setEnabled(true);
            }
        }
        return;
    }

    if (id >= 1 && id <= processorRef.getNumPrograms())
        processorRef.setCurrentProgram(id - 1);
}

void MorthwickEditor::stepPreset(int delta)
{
    juce::Array<int> order;
    const int numPrograms = processorRef.getNumPrograms();
    for (int i = 0; i < numPrograms; ++i)
        order.add(i + 1);
    for (int i = 0; i < userPresetFiles.size(); ++i)
        order.add(firstUserPresetId + i);

    const int count = order.size();
    if (count == 0)
        return;

    const int pos = juce::jmax(0, order.indexOf(presetBox.getSelectedId()));
    const int next = (count + (pos + delta) % count) % count;
    presetBox.setSelectedId(order[next], juce::sendNotificationSync);
}

void MorthwickEditor::showPresetDialog(const juce::String& title, const juce::String& message,
                                       bool hasTextField, const juce::String& initialText,
                                       juce::StringArray buttonNames,
                                       PresetDialog::ResultHandler callback)
{
    const juce::Component::SafePointer<MorthwickEditor> editor(this);

    // Filled in once the dialog exists, so its answer can tell whether it is still the dialog
    // on show when the answer is handled.
    auto answering = std::make_shared<juce::Component::SafePointer<PresetDialog>>();

    // The answer is handled a turn later, outside the dialog's own button or key handling,
    // because handling it deletes the dialog.
    auto handler = [editor, answering, callback = std::move(callback)](int buttonIndex,
                                                                       const juce::String& text)
    {
        juce::MessageManager::callAsync(
            [editor, dialog = *answering, callback, buttonIndex, text = juce::String(text)]
            {
                if (editor == nullptr)
                    return;
                // A dialog shown since this answer was given stays on show.
                if (dialog != nullptr && editor->activeDialog.get() == dialog.getComponent())
                    editor->activeDialog.reset();
                if (callback)
                    callback(buttonIndex, text);
            });
    };

    activeDialog = std::make_unique<PresetDialog>(title, message, hasTextField, initialText,
                                                  std::move(buttonNames), std::move(handler));
    *answering = activeDialog.get();
    addAndMakeVisible(*activeDialog);
    activeDialog->setBounds(0, 0, getWidth(), getHeight());
}

void MorthwickEditor::showMessage(const juce::String& title, const juce::String& message)
{
    showPresetDialog(title, message, false, {}, {"OK"}, nullptr);
}

void MorthwickEditor::showSaveDialog()
{
    // On the current user preset SAVE offers its name, and saving under that name replaces that
    // entry's own file, whatever the file is called (a copy renamed in a file manager stores the
    // name of the file it was copied from).
    const int id = presetBox.getSelectedId();
    const bool onUserPreset = id >= firstUserPresetId;
    const auto initialText =
        onUserPreset ? morthwick::presetnames::fromOutside(processorRef.getCurrentPresetName())
                     : juce::String();
    const auto entry = onUserPreset && id - firstUserPresetId < userPresetFiles.size()
                           ? userPresetFiles[id - firstUserPresetId]
                           : juce::File();
    const auto selectedEntry = entry == processorRef.getCurrentPresetFile() ? entry : juce::File();

    showPresetDialog("SAVE PRESET", "Name your preset:", true, initialText, {"Save", "Cancel"},
                     [editor = juce::Component::SafePointer<MorthwickEditor>(this), selectedEntry,
                      initialText](int buttonIndex, const juce::String& text)
                     {
                         if (editor != nullptr)
                             editor->checkAndSavePreset(buttonIndex, text, selectedEntry,
                                                        initialText);
                     });
}

void MorthwickEditor::checkAndSavePreset(int buttonIndex, const juce::String& text,
                                         const juce::File& selectedEntry,
                                         const juce::String& suggestedName)
{
    if (buttonIndex != 0)
        return;

    const auto name = morthwick::presetnames::typed(text);
    const auto fileName = morthwick::presetnames::fileNameFor(name);

    if (!morthwick::presetnames::canBeSaved(name))
    {
        showMessage("SAVE PRESET", "Please enter a name for the preset.");
        return;
    }

    // Checked by file name too: "Demon?" would be saved as the file "Demon" and then stand for
    // the factory program of that name in the list.
    for (int i = 0; i < processorRef.getNumPrograms(); ++i)
    {
        const auto programName = processorRef.getProgramName(i);
        if (programName.equalsIgnoreCase(name) ||
            morthwick::presetnames::fileNameFor(programName).equalsIgnoreCase(fileName))
        {
            showMessage("SAVE PRESET",
                        "\"" + name + "\" is a factory preset name. Please choose another name.");
            return;
        }
    }

    // The name SAVE offered for the selected entry saves over that entry; any other name saves
    // to the file named after it.
    const bool overSelectedEntry = selectedEntry != juce::File() &&
                                   name == morthwick::presetnames::typed(suggestedName) &&
                                   selectedEntry.existsAsFile();
    const auto file =
        overSelectedEntry ? selectedEntry : MorthwickProcessor::getUserPresetFile(name);

    if (file.existsAsFile())
    {
        // Named as the list names the entry when that is not the name itself.
        const auto entryName = shownName(file);
        const auto where = entryName == name ? juce::String() : " in \"" + entryName + "\"";
        showPresetDialog("REPLACE PRESET?",
                         "A preset named \"" + name + "\" already exists" + where +
                             ". Replace it with the current settings?",
                         false, {}, {"Replace", "Cancel"},
                         [editor = juce::Component::SafePointer<MorthwickEditor>(this), name,
                          file](int replaceIndex, const juce::String&)
                         {
                             if (replaceIndex == 0 && editor != nullptr)
                                 editor->writeUserPreset(name, file);
                         });
        return;
    }

    writeUserPreset(name, file);
}

void MorthwickEditor::writeUserPreset(const juce::String& name, const juce::File& file)
{
    if (processorRef.saveUserPreset(name, file))
    {
        refreshPresetList();
        return;
    }

    showMessage("Couldn't save preset",
                "Morthwick couldn't write the preset file to:\n" +
                    MorthwickProcessor::getUserPresetFolder().getFullPathName());
}

void MorthwickEditor::confirmDeletePreset()
{
    const int id = presetBox.getSelectedId();
    if (id < firstUserPresetId || id - firstUserPresetId >= userPresetFiles.size())
        return;

    const auto file = userPresetFiles[id - firstUserPresetId];
    showPresetDialog("DELETE PRESET?", "Delete \"" + shownName(file) + "\"? This can't be undone.",
                     false, {}, {"Delete", "Cancel"},
                     [editor = juce::Component::SafePointer<MorthwickEditor>(this),
                      file](int buttonIndex, const juce::String&)
                     {
                         if (buttonIndex != 0 || editor == nullptr)
                             return;

                         // A file that has already gone counts as a failure too: the user is told
                         // that what the list showed was not there to delete. A link goes itself,
                         // whether or not it leads anywhere.
                         const bool deleted = morthwick::removePresetEntry(file);
                         editor->refreshPresetList();
                         if (!deleted)
                             editor->showMessage("Couldn't delete preset",
                                                 "Morthwick couldn't delete the preset file:\n" +
                                                     file.getFullPathName());
                     });
}
