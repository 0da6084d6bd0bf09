#pragma once

// The effect's window: every parameter on a knob, choice box or button, the stutter step row,
// the level meters, the eyes, the rendered artwork and the preset bar with its dialogs.

#include "MorthwickProcessor.h"
#include "eyes/DemonEyes.h"
#include "layout/EditorLayout.h"
#include "layout/EditorTable.h"
#include "look/Buttons.h"
#include "look/MorthwickLookAndFeel.h"
#include "look/PresetDialog.h"
#include "window/PolledAttachments.h"
#include "window/PresetFileIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct ArtworkAtWindowScale;

class MorthwickEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 850;

    explicit MorthwickEditor(MorthwickProcessor& owner);
    ~MorthwickEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

private:
    // The controls follow their parameters from the refresh, never from the audio thread.
    using SliderAttachment = PolledSliderAttachment;
    using ButtonAttachment = PolledButtonAttachment;
    using ComboBoxAttachment = PolledComboBoxAttachment;

    // Members are destroyed in reverse order, so each attachment goes before its control.
    struct Knob
    {
        juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow};
        juce::Label label;
        std::unique_ptr<SliderAttachment> attachment;
        bool big = false;
    };

    // A choice box and its attachment, made for a choice parameter named in the editor table.
    struct ChoiceControl
    {
        const char* paramID = nullptr;
        juce::ComboBox box;
        std::unique_ptr<ComboBoxAttachment> attachment;
    };

    struct KnobSection
    {
        const EditorTable::SectionEntry* entry = nullptr;
        std::vector<Knob*> knobs;
        juce::ComboBox* choiceBox = nullptr;
    };

    struct PerformanceModule
    {
        const EditorTable::ModuleEntry* entry = nullptr;
        PowerButton powerButton{"ON"};
        std::unique_ptr<ButtonAttachment> attachment;
        std::vector<Knob*> knobs;
        juce::ComboBox* choiceBox = nullptr;
        bool wasOn = false; // the power state the refresh saw last
    };

    void timerCallback() override;
    // Shows on each control the value its parameter took on another thread since the last tick.
    void refreshControls();

    Knob* addKnob(const EditorTable::KnobEntry& entry);
    juce::ComboBox* addChoiceBox(const char* paramID);
    void addStepRow(const EditorTable::StepRowEntry& row);

    static void drawLevelMeter(juce::Graphics& g, juce::Rectangle<float> bounds, float level,
                               const char* caption);

    void renderBackground();

    void refreshPresetList();
    void showCurrentPreset();
    void loadSelectedPreset();
    void stepPreset(int delta);

    void showPresetDialog(const juce::String& title, const juce::String& message, bool hasTextField,
                          const juce::String& initialText, juce::StringArray buttonNames,
                          PresetDialog::ResultHandler callback);
    void showMessage(const juce::String& title, const juce::String& message);
    void showSaveDialog();
    void checkAndSavePreset(int buttonIndex, const juce::String& text,
                            const juce::File& selectedEntry = {},
                            const juce::String& suggestedName = {});
    void writeUserPreset(const juce::String& name, const juce::File& file);
    void confirmDeletePreset();

    // The window-scale copies of the artwork for this window's size and title area, made at
    // the first paint that needs them.
    const ArtworkAtWindowScale& artworkAtWindowScale();

    MorthwickProcessor& processorRef;
    MorthwickLookAndFeel lookAndFeel;

    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<ChoiceControl>> choiceControls;
    std::vector<KnobSection> sections;

    juce::ComboBox presetBox;
    juce::TextButton prevPresetButton{"<"};
    juce::TextButton nextPresetButton{">"};
    juce::TextButton savePresetButton{"SAVE"};
    juce::TextButton deletePresetButton{"DELETE"};

    juce::Array<juce::File> userPresetFiles;
    PresetFileIndex userPresetIndex;
    int renamedPresetId = 0; // the entry showing the current preset's stored name, or 0
    int lastChangeCount = -1;
    std::unique_ptr<PresetDialog> activeDialog;

    DemonEyes eyes;

    juce::Image backgroundImage;
    juce::Image overlayImage;
    std::unique_ptr<ArtworkAtWindowScale> atWindowScale;

    // Set by resized; everything placed or painted reads its rectangles from here.
    WindowLayout layout;

    std::array<PerformanceModule, EditorTable::moduleCount> modules;

    // The step row of the module that has one.
    std::array<StepButton, EditorTable::stepCount> stepButtons;
    std::array<std::unique_ptr<ButtonAttachment>, EditorTable::stepCount> stepAttachments;
    PowerButton tailsButton{"TAILS"};
    std::unique_ptr<ButtonAttachment> tailsAttachment;
    const PerformanceModule* stepRowModule = nullptr;
    const std::atomic<float>* stepCountValue = nullptr;

    float flicker = 0.0f;
    float inputMeter = 0.0f;
    float outputMeter = 0.0f;

    // The tests read and drive the window's parts through this.
    friend struct EditorInspector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorthwickEditor)
};
