#include "MorthwickEditor.h"

void MorthwickEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}
