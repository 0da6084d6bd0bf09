/*
 * A dialog component that takes its title, message, text-field flag and result handler by move in
 * its constructor and keeps them for the rest of its life.
 */
#include "PresetDialog.h"

PresetDialog::PresetDialog(juce::String titleText, juce::String messageText, bool withTextField,
                           juce::String, juce::StringArray, ResultHandler resultHandler)
    : title(std::move(titleText)), message(std::move(messageText)), hasTextField(withTextField),
      onResult(std::move(resultHandler))
{
}

PresetDialog::~PresetDialog() = default;
void PresetDialog::mouseDown(const juce::MouseEvent&) {}
void PresetDialog::parentHierarchyChanged() {}
void PresetDialog::paint(juce::Graphics&) {}
bool PresetDialog::keyPressed(const juce::KeyPress&)
{
    // Returning false tells the framework the key was not consumed, so it passes on to the parent
    // component.
    return false;
}
void PresetDialog::resized() {}
void PresetDialog::finish(int) {}
