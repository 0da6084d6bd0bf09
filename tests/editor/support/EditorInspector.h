/*
 * Wraps a reference to a live MorthwickEditor and hands tests its private members, layout
 * rectangles and operations through one-line forwarders. Most getters return references, so a test
 * can change the window's state, such as the meters, the flicker or the meter area, and then drive
 * the window through tick or the preset operations to watch it react. The rectangle getters return
 * copies; meterAreaRef and layout are the ways to move areas. The inspector owns nothing and must
 * not outlive the editor it points to.
 */
#pragma once

// Gives the tests and the image gallery access to the window's parts, its layout areas and its
// private operations (the window declares this struct a friend).

#include "window/MorthwickEditor.h"

struct EditorInspector
{
    // Not owned; every accessor reads through it, so the editor must stay alive while the
    // inspector is used.
    MorthwickEditor& editor;

    using Knob = MorthwickEditor::Knob;
    using KnobSection = MorthwickEditor::KnobSection;
    using PerformanceModule = MorthwickEditor::PerformanceModule;

    MorthwickProcessor& processor() { return editor.processorRef; }
    MorthwickLookAndFeel& lookAndFeel() { return editor.lookAndFeel; }

    std::vector<std::unique_ptr<Knob>>& knobs() { return editor.knobs; }
    std::vector<KnobSection>& sections() { return editor.sections; }
    auto& modules() { return editor.modules; }

    juce::ComboBox& presetBox() { return editor.presetBox; }
    // The choice box the window made for this parameter.
    juce::ComboBox& choiceBox(const char* paramID)
    {
        // Linear search; the ID is turned into a juce::String so the comparison is by text rather
        // than by pointer.
        for (auto& control : editor.choiceControls)
            if (juce::String(control->paramID) == paramID)
                return control->box;
        // An unknown ID stops debug builds; elsewhere it falls back to the preset box so the
        // caller still gets a valid reference.
        jassertfalse;
        return editor.presetBox;
    }
    juce::ComboBox& distTypeBox() { return choiceBox("distType"); }
    juce::ComboBox& filterTypeBox() { return choiceBox("filterType"); }
    juce::ComboBox& delayTypeBox() { return choiceBox("delayType"); }
    juce::ComboBox& stutterRateBox() { return choiceBox("stutterRate"); }
    juce::ComboBox& repeatLengthBox() { return choiceBox("repeatLength"); }
    juce::TextButton& prevPresetButton() { return editor.prevPresetButton; }
    juce::TextButton& nextPresetButton() { return editor.nextPresetButton; }
    juce::TextButton& savePresetButton() { return editor.savePresetButton; }
    juce::TextButton& deletePresetButton() { return editor.deletePresetButton; }
    std::array<StepButton, EditorTable::stepCount>& stepButtons() { return editor.stepButtons; }
    PowerButton& tailsButton() { return editor.tailsButton; }
    DemonEyes& eyes() { return editor.eyes; }

    juce::Array<juce::File>& userPresetFiles() { return editor.userPresetFiles; }
    int& lastChangeCount() { return editor.lastChangeCount; }
    // Null when no dialog is shown; the editor keeps ownership of the dialog.
    PresetDialog* activeDialog() { return editor.activeDialog.get(); }

    juce::Image& backgroundImage() { return editor.backgroundImage; }
    juce::Image& overlayImage() { return editor.overlayImage; }

    // The layout the window placed itself by; tests may move its areas to watch the refresh.
    WindowLayout& layout() { return editor.layout; }
    juce::Rectangle<int> eyesPanel() const { return editor.layout.eyesPanel; }
    juce::Rectangle<int> titleArea() const { return editor.layout.titleArea; }
    juce::Rectangle<int> emblemPanel() const { return editor.layout.emblemPanel; }
    juce::Rectangle<int> emblemArea() const { return editor.layout.emblemArea; }
    juce::Rectangle<int> presetPanel() const { return editor.layout.presetPanel; }
    juce::Rectangle<int> dividerStrip() const { return editor.layout.dividerStrip; }
    juce::Rectangle<int> rackLabelArea() const { return editor.layout.rackLabelArea; }
    juce::Rectangle<int> meterArea() const { return editor.layout.meterArea; }
    juce::Rectangle<int> stepGridArea() const { return editor.layout.stepGridArea; }
    // The one layout rectangle handed out by reference, so a test can move the meters without
    // touching the rest of the layout.
    juce::Rectangle<int>& meterAreaRef() { return editor.layout.meterArea; }

    float& flicker() { return editor.flicker; }
    float& inputMeter() { return editor.inputMeter; }
    float& outputMeter() { return editor.outputMeter; }

    // Runs one timer callback at once, so tests that stopped the timer step the refresh
    // themselves.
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
        // The global qualifier reaches the free function, instead of recursing into this static
        // member of the same name.
        return ::splitWeighted(area, weights, gap);
    }
    static void drawLevelMeter(juce::Graphics& g, juce::Rectangle<float> bounds, float level,
                               const char* caption)
    {
        MorthwickEditor::drawLevelMeter(g, bounds, level, caption);
    }
};
