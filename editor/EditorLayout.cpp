#include "MorthwickEditor.h"

void MorthwickEditor::resized()
{
    renderBackground();
}

std::vector<juce::Rectangle<int>> MorthwickEditor::splitWeighted(juce::Rectangle<int>,
                                                                 const std::vector<float>&, int)
{
    return {};
}

void MorthwickEditor::layoutSection(KnobSection&, juce::Rectangle<int>) {}
void MorthwickEditor::layoutKnobRow(const std::vector<Knob*>&, juce::Rectangle<int>) {}
void MorthwickEditor::layoutPerformanceStrip(juce::Rectangle<int>) {}
