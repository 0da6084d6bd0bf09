/*
 * Paint overrides for the power and step buttons; neither draws anything.
 */
#include "Buttons.h"

void PowerButton::paintButton(juce::Graphics&, bool, bool) {}
void StepButton::paintButton(juce::Graphics&, bool, bool) {}
