/*
 * An animation step only asks for a repaint; both drawing routines draw nothing.
 */
#include "DemonEyes.h"

void DemonEyes::update(float, float)
{
    repaint();
}
void DemonEyes::paint(juce::Graphics&) {}
void DemonEyes::drawEye(juce::Graphics&, juce::Point<float>, float, float, float, bool) {}
