/*
 * Entry points for the preset bar, which the constructor wires to the box and the buttons: loading
 * on change, stepping by ±1, the save dialog and delete confirmation. Each one returns without
 * acting.
 */
#include "MorthwickEditor.h"

void MorthwickEditor::refreshPresetList() {}
void MorthwickEditor::loadSelectedPreset() {}
void MorthwickEditor::stepPreset(int) {}

void MorthwickEditor::showPresetDialog(const juce::String&, const juce::String&, bool,
                                       const juce::String&, juce::StringArray,
                                       PresetDialog::ResultHandler)
{
}

void MorthwickEditor::showMessage(const juce::String&, const juce::String&) {}
void MorthwickEditor::showSaveDialog() {}
void MorthwickEditor::checkAndSavePreset(int, const juce::String&) {}
void MorthwickEditor::writeUserPreset(const juce::String&) {}
void MorthwickEditor::confirmDeletePreset() {}
