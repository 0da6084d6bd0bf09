#include "MorthwickEditor.h"

MorthwickEditor::MorthwickEditor(MorthwickProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner)
{
    setSize(1180, 850);
}

MorthwickEditor::~MorthwickEditor() = default;

MorthwickEditor::Knob* MorthwickEditor::addKnob(const juce::String&, const juce::String&, bool)
{
    return nullptr;
}

void MorthwickEditor::addSection(juce::String, std::vector<Knob*>, juce::ComboBox*) {}
