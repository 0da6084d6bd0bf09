/*
 * Timer tick, overlay painting and level meter; none of them draws or updates anything.
 */
#include "MorthwickEditor.h"

void MorthwickEditor::timerCallback() {}
void MorthwickEditor::paintOverChildren(juce::Graphics&) {}
void MorthwickEditor::drawLevelMeter(juce::Graphics&, juce::Rectangle<float>, float, const char*) {}
