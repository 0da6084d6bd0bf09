#pragma once

// Toggle buttons that draw themselves: the lamp switch of the performance modules and one cell of
// the stutter step row.

#include <juce_gui_basics/juce_gui_basics.h>

class PowerButton : public juce::ToggleButton
{
public:
    explicit PowerButton(const juce::String& caption) : juce::ToggleButton(caption) {}

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;
};

class StepButton : public juce::ToggleButton
{
public:
    StepButton() = default;
    ~StepButton() override = default;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    // Written only by the editor's refresh timer, which repaints the cell when one changes.
    bool isCurrent = false;
    bool isActive = true;
    bool isEngaged = false;
};
