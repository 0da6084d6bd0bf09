#pragma once

// Gives the tests and the image gallery access to the window's parts, its layout areas and its
// private operations (the window declares this struct a friend).

#include "MorthwickEditor.h"

struct EditorInspector
{
    MorthwickEditor& editor;

    using Knob = MorthwickEditor::Knob;
    using KnobSection = MorthwickEditor::KnobSection;
    using PerformanceModule = MorthwickEditor::PerformanceModule;

    MorthwickProcessor& processor() { return editor.processorRef; }
    MorthwickLookAndFeel& lookAndFeel() { return editor.lookAndFeel; }

    std::vector<std::unique_ptr<Knob>>& knobs() { return editor.knobs; }
    std::vector<KnobSection>& sections() { return editor.sections; }
    std::array<PerformanceModule, 5>& modules() { return editor.modules; }
    std::array<std::vector<Knob*>, 5>& moduleKnobs() { return editor.moduleKnobs; }

    juce::ComboBox& presetBox() { return editor.presetBox; }
    juce::ComboBox& distTypeBox() { return editor.distTypeBox; }
    juce::ComboBox& filterTypeBox() { return editor.filterTypeBox; }
    juce::ComboBox& delayTypeBox() { return editor.delayTypeBox; }
    juce::ComboBox& stutterRateBox() { return editor.stutterRateBox; }
    juce::ComboBox& repeatLengthBox() { return editor.repeatLengthBox; }
    juce::TextButton& prevPresetButton() { return editor.prevPresetButton; }
    juce::TextButton& nextPresetButton() { return editor.nextPresetButton; }
    juce::TextButton& savePresetButton() { return editor.savePresetButton; }
    juce::TextButton& deletePresetButton() { return editor.deletePresetButton; }
    std::array<StepButton, 16>& stepButtons() { return editor.stepButtons; }
    PowerButton& tailsButton() { return editor.tailsButton; }
    DemonEyes& eyes() { return editor.eyes; }

    juce::Array<juce::File>& userPresetFiles() { return editor.userPresetFiles; }
    int& lastChangeCount() { return editor.lastChangeCount; }
    PresetDialog* activeDialog() { return editor.activeDialog.get(); }

    juce::Image& backgroundImage() { return editor.backgroundImage; }
    juce::Image& overlayImage() { return editor.overlayImage; }

    juce::Rectangle<int> eyesPanel() const { return editor.eyesPanel; }
    juce::Rectangle<int> titleArea() const { return editor.titleArea; }
    juce::Rectangle<int> emblemPanel() const { return editor.emblemPanel; }
    juce::Rectangle<int> emblemArea() const { return editor.emblemArea; }
    juce::Rectangle<int> presetPanel() const { return editor.presetPanel; }
    juce::Rectangle<int> dividerStrip() const { return editor.dividerStrip; }
    juce::Rectangle<int> rackLabelArea() const { return editor.rackLabelArea; }
    juce::Rectangle<int> meterArea() const { return editor.meterArea; }
    juce::Rectangle<int> stepGridArea() const { return editor.stepGridArea; }
    juce::Rectangle<int>& meterAreaRef() { return editor.meterArea; }

    float& flicker() { return editor.flicker; }
    float& inputMeter() { return editor.inputMeter; }
    float& outputMeter() { return editor.outputMeter; }

    void tick() { editor.timerCallback(); }
    void stopTimer() { editor.stopTimer(); }
    void renderBackground() { editor.renderBackground(); }
    void refreshPresetList() { editor.refreshPresetList(); }
    void loadSelectedPreset() { editor.loadSelectedPreset(); }
    void stepPreset(int delta) { editor.stepPreset(delta); }
    void showSaveDialog() { editor.showSaveDialog(); }
    void confirmDeletePreset() { editor.confirmDeletePreset(); }
    void showMessage(const juce::String& title, const juce::String& message)
    {
        editor.showMessage(title, message);
    }
    void checkAndSavePreset(int buttonIndex, const juce::String& text)
    {
        editor.checkAndSavePreset(buttonIndex, text);
    }

    static std::vector<juce::Rectangle<int>>
    splitWeighted(juce::Rectangle<int> area, const std::vector<float>& weights, int gap)
    {
        return MorthwickEditor::splitWeighted(area, weights, gap);
    }
    static void drawLevelMeter(juce::Graphics& g, juce::Rectangle<float> bounds, float level,
                               const char* caption)
    {
        MorthwickEditor::drawLevelMeter(g, bounds, level, caption);
    }
};
