/*
 * Declares the editor, which owns every control and its parameter attachment and lays them all out
 * on resize. Knobs live in the knobs vector behind unique_ptr; sections and module rows hold raw
 * pointers into that vector. modules, moduleKnobs, stepButtons and stepAttachments are fixed
 * arrays read by position. Painting reads the rectangles and images that resized and
 * renderBackground store, and the private timer's callback is reached only through Timer.
 */
#pragma once

// The effect's window: every parameter on a knob, choice box or button, the stutter step row,
// the level meters, the eyes, the rendered artwork and the preset bar with its dialogs.

#include "Buttons.h"
#include "DemonEyes.h"
#include "MorthwickLookAndFeel.h"
#include "MorthwickProcessor.h"
#include "PresetDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class MorthwickEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MorthwickEditor(MorthwickProcessor& owner);
    ~MorthwickEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    // Members are destroyed in reverse order, so each attachment goes before its control.
    struct Knob
    {
        juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow};
        juce::Label label;
        std::unique_ptr<SliderAttachment> attachment;
        // Chosen in addKnob: a big knob gets a 17 px bone-coloured caption instead of 14 px ash.
        bool big = false;
    };

    struct KnobSection
    {
        juce::String title;
        // These pointers do not own their knobs; the knobs vector does.
        std::vector<Knob*> knobs;
        // Set by layoutSection.
        juce::Rectangle<int> bounds;
        // Points at one of the editor's own boxes, or is null when the section has none.
        juce::ComboBox* choiceBox = nullptr;
    };

    struct PerformanceModule
    {
        juce::String title;
        juce::String paramID;
        // Set by layoutPerformanceStrip and used for the engaged frame.
        juce::Rectangle<int> bounds;
        PowerButton powerButton{"ON"};
        std::unique_ptr<ButtonAttachment> attachment;
        bool wasOn = false;
    };

    void timerCallback() override;

    Knob* addKnob(const juce::String& paramID, const juce::String& caption, bool big);
    void addSection(juce::String title, std::vector<Knob*> sectionKnobs, juce::ComboBox* choiceBox);

    // The last cell absorbs any truncation leftovers, and cells never have negative width.
    static std::vector<juce::Rectangle<int>>
    splitWeighted(juce::Rectangle<int> area, const std::vector<float>& weights, int gap);
    void layoutSection(KnobSection& section, juce::Rectangle<int> area);
    void layoutKnobRow(const std::vector<Knob*>& rowKnobs, juce::Rectangle<int> area);
    void layoutPerformanceStrip(juce::Rectangle<int> strip);

    static void drawLevelMeter(juce::Graphics& g, juce::Rectangle<float> bounds, float level,
                               const char* caption);

    void renderBackground();

    void refreshPresetList();
    void loadSelectedPreset();
    void stepPreset(int delta);

    void showPresetDialog(const juce::String& title, const juce::String& message, bool hasTextField,
                          const juce::String& initialText, juce::StringArray buttonNames,
                          PresetDialog::ResultHandler callback);
    void showMessage(const juce::String& title, const juce::String& message);
    void showSaveDialog();
    void checkAndSavePreset(int buttonIndex, const juce::String& text);
    void writeUserPreset(const juce::String& name);
    void confirmDeletePreset();

    MorthwickProcessor& processorRef;
    // It is declared before every control, so it is destroyed after them.
    MorthwickLookAndFeel lookAndFeel;

    // The owning storage that sections and moduleKnobs point into.
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<KnobSection> sections;

    juce::ComboBox presetBox;
    juce::ComboBox distTypeBox;
    juce::ComboBox filterTypeBox;
    juce::ComboBox delayTypeBox;
    juce::TextButton prevPresetButton{"<"};
    juce::TextButton nextPresetButton{">"};
    juce::TextButton savePresetButton{"SAVE"};
    juce::TextButton deletePresetButton{"DELETE"};

    juce::Array<juce::File> userPresetFiles;
    int lastChangeCount = -1;
    std::unique_ptr<PresetDialog> activeDialog;

    // These are declared after their boxes, so each attachment is destroyed before its box.
    std::unique_ptr<ComboBoxAttachment> distTypeAttachment;
    std::unique_ptr<ComboBoxAttachment> filterTypeAttachment;
    std::unique_ptr<ComboBoxAttachment> delayTypeAttachment;

    DemonEyes eyes;

    // Both images are set by renderBackground, and paint compares them with its cached copies.
    juce::Image backgroundImage;
    juce::Image overlayImage;

    juce::Rectangle<int> eyesPanel;
    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> emblemPanel;
    juce::Rectangle<int> emblemArea;
    juce::Rectangle<int> presetPanel;
    juce::Rectangle<int> dividerStrip;
    juce::Rectangle<int> rackLabelArea;
    juce::Rectangle<int> meterArea;

    // The order matches the title and parameter tables in the constructor.
    std::array<PerformanceModule, 5> modules;

    std::array<StepButton, 16> stepButtons;
    // Slot i is attached to stepButtons[i] through the parameter "step" + i.
    std::array<std::unique_ptr<ButtonAttachment>, 16> stepAttachments;

    PowerButton tailsButton{"TAILS"};
    std::unique_ptr<ButtonAttachment> tailsAttachment;

    juce::ComboBox stutterRateBox;
    juce::ComboBox repeatLengthBox;
    std::unique_ptr<ComboBoxAttachment> stutterRateAttachment;
    std::unique_ptr<ComboBoxAttachment> repeatLengthAttachment;

    // Slot i holds the knobs of modules[i].
    std::array<std::vector<Knob*>, 5> moduleKnobs;

    juce::Rectangle<int> stepGridArea;

    // paint turns this into the title's opacity through titleOpacity, which clamps it to between
    // 0.45 and 1.
    float flicker = 0.0f;
    float inputMeter = 0.0f;
    float outputMeter = 0.0f;

    // The tests read and drive the window's parts through this.
    friend struct EditorInspector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorthwickEditor)
};
