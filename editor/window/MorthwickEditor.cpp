/*
 * Builds and lays out the plugin window. The constructor creates the eyes, the knob sections, the
 * performance modules with their power switches and choice boxes, the step row and the preset
 * controls. It binds each control to a parameter of the processor's parameterState through an
 * attachment, then fills the preset list and sets the size; setting the size runs resized, and
 * with it the first layout and background rendering. The 33 ms timer starts last. resized
 * recomputes the layout and places every child at the same index in the layout's arrays, and the
 * destructor takes things down in reverse.
 */
#include "window/MorthwickEditor.h"

#include "Parameters.h"
#include "artwork/ArtworkAtWindowScale.h"
#include "pixels/ProceduralTextures.h"

// Defined with the window rather than the processor, so that nothing of the processor's own code
// needs the editor.
juce::AudioProcessorEditor* MorthwickProcessor::createEditor()
{
    // The caller takes ownership of the returned editor, as JUCE expects of createEditor.
    return new MorthwickEditor(*this);
}

MorthwickEditor::MorthwickEditor(MorthwickProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner)
{
    // Installed before the first child is added, so every child and every popup menu opened
    // from a choice box draws through it.
    setLookAndFeel(&lookAndFeel);

    addAndMakeVisible(eyes);
    // Clicks pass through the eyes to whatever lies beneath them.
    eyes.setInterceptsMouseClicks(false, false);

    for (const auto& entry : EditorTable::knobSections)
    {
        KnobSection section;
        // Points at the table entry itself, which must outlive the editor.
        section.entry = &entry;
        for (const auto& knob : entry.knobs)
            section.knobs.push_back(addKnob(knob));
        if (entry.choiceParamID != nullptr)
            section.choiceBox = addChoiceBox(entry.choiceParamID);
        // Sections keep table order, so sections[i] matches layout.sections[i] in resized.
        sections.push_back(std::move(section));
    }

    auto& state = processorRef.parameterState;
    // Indexes performanceModules by the position in modules, so the table needs at least
    // modules.size() entries.
    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& module = modules[i];
        const auto& entry = EditorTable::performanceModules[i];
        module.entry = &entry;
        module.powerButton.setTooltip(juce::String("Engage ") + entry.title + " (automatable)");
        addAndMakeVisible(module.powerButton);
        module.attachment =
            std::make_unique<ButtonAttachment>(state, entry.powerParamID, module.powerButton);
        for (const auto& knob : entry.knobs)
            module.knobs.push_back(addKnob(knob));
        if (entry.choiceParamID != nullptr)
            module.choiceBox = addChoiceBox(entry.choiceParamID);
        if (entry.stepRow.present())
        {
            // The timer reads this module's power switch to decide whether the step cells show as
            // engaged.
            stepRowModule = &module;
            addStepRow(entry.stepRow);
        }
    }

    // Only a user's choice loads: the list code sets the box with dontSendNotification, so
    // refilling or reselecting never triggers a load.
    presetBox.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible(presetBox);

    prevPresetButton.onClick = [this] { stepPreset(-1); };
    nextPresetButton.onClick = [this] { stepPreset(1); };
    savePresetButton.onClick = [this] { showSaveDialog(); };
    deletePresetButton.onClick = [this] { confirmDeletePreset(); };
    addAndMakeVisible(prevPresetButton);
    addAndMakeVisible(nextPresetButton);
    addAndMakeVisible(savePresetButton);
    addAndMakeVisible(deletePresetButton);

    // Filled before the first layout, so the box already shows the current preset when the window
    // appears.
    refreshPresetList();

    // The first layout (and background rendering) happens here, with every control present.
    setSize(defaultWidth, defaultHeight);

    // Last, so that no tick sees a half-built window.
    startTimer(33);
}

MorthwickEditor::~MorthwickEditor()
{
    // A choice box's menu lives in its own desktop window and draws through our look-and-feel;
    // it must close before the look-and-feel and the box go away.
    juce::PopupMenu::dismissAllActiveMenus();
    // No tick may run on members that are about to be destroyed.
    stopTimer();
    // Detached before the lookAndFeel member is destroyed, since JUCE expects no component to hold
    // a look-and-feel that is being deleted.
    setLookAndFeel(nullptr);
}

void MorthwickEditor::resized()
{
    // Everything below, and the paint and timer code, reads positions from this one layout.
    layout = computeWindowLayout(getWidth(), getHeight());

    eyes.setBounds(layout.eyes);
    presetBox.setBounds(layout.presetBox);
    prevPresetButton.setBounds(layout.previousPresetButton);
    nextPresetButton.setBounds(layout.nextPresetButton);
    savePresetButton.setBounds(layout.savePresetButton);
    deletePresetButton.setBounds(layout.deletePresetButton);

    // Stops at the shorter of the two lists; a knob without a cell keeps its old bounds.
    const auto placeKnobs = [](const std::vector<Knob*>& row, const std::vector<KnobCell>& cells)
    {
        for (size_t i = 0; i < row.size() && i < cells.size(); ++i)
        {
            row[i]->label.setBounds(cells[i].caption);
            row[i]->slider.setBounds(cells[i].slider);
        }
    };
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& area = layout.sections[i];
        if (sections[i].choiceBox != nullptr)
            sections[i].choiceBox->setBounds(area.choiceBox);
        placeKnobs(sections[i].knobs, area.knobs);
    }
    for (size_t i = 0; i < modules.size(); ++i)
    {
        const auto& area = layout.modules[i];
        modules[i].powerButton.setBounds(area.powerButton);
        if (modules[i].choiceBox != nullptr)
            modules[i].choiceBox->setBounds(area.choiceBox);
        placeKnobs(modules[i].knobs, area.knobs);
    }
    tailsButton.setBounds(layout.tailsButton);
    // The layout must hold a cell for each step button.
    for (size_t k = 0; k < stepButtons.size(); ++k)
        stepButtons[k].setBounds(layout.stepButtons[k]);

    // Rendered after the layout, because the background depends on the new size and title area.
    renderBackground();
}

MorthwickEditor::Knob* MorthwickEditor::addKnob(const EditorTable::KnobEntry& entry)
{
    const juce::String paramID(entry.paramID);
    const bool big = entry.big;
    auto knob = std::make_unique<Knob>();
    knob->big = big;

    auto& slider = knob->slider;
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, WindowLayout::knobValueBoxWidth,
                           WindowLayout::knobValueBoxHeight);
    slider.setColour(juce::Slider::textBoxTextColourId,
                     EditorPalette::bone.withAlpha(juce::uint8(0xe0)));
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0xff3a2418u));
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0x90000000u));
    // The drag distance in pixels that covers the whole range.
    slider.setMouseDragSensitivity(220);

    auto& label = knob->label;
    label.setText(juce::String(entry.caption).toUpperCase(), juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(impactFont(big ? 17.0f : 14.0f).withExtraKerningFactor(0.1f));
    label.setColour(juce::Label::textColourId, big ? EditorPalette::bone : EditorPalette::ash);
    label.setMinimumHorizontalScale(0.6f);

    addAndMakeVisible(slider);
    addAndMakeVisible(label);

    // Attached after the slider's styling is set.
    knob->attachment =
        std::make_unique<SliderAttachment>(processorRef.parameterState, paramID, slider);

    // The normalised default is mapped into the parameter's own range, because the slider works in
    // real values. An unknown ID leaves double-click without a reset.
    if (auto* parameter = processorRef.parameterState.getParameter(paramID))
        slider.setDoubleClickReturnValue(
            true, double(parameter->convertFrom0to1(parameter->getDefaultValue())));

    // The knob is heap-owned through unique_ptr, so the pointer returned stays valid while the
    // vector grows.
    knobs.push_back(std::move(knob));
    return knobs.back().get();
}

juce::ComboBox* MorthwickEditor::addChoiceBox(const char* paramID)
{
    auto control = std::make_unique<ChoiceControl>();
    control->paramID = paramID;
    // The items are the parameter's own choice texts; item id k stands for choice k - 1. They
    // go in before the attachment, so the attachment selects the current choice at once.
    if (const int index = morthwick::findParameter(paramID); index >= 0)
    {
        // An unknown parameter leaves the box without items.
        const auto& parameter = morthwick::kParameters[index];
        control->box.addItemList(juce::StringArray(parameter.choices, parameter.numChoices), 1);
    }
    addAndMakeVisible(control->box);
    control->attachment =
        std::make_unique<ComboBoxAttachment>(processorRef.parameterState, paramID, control->box);
    choiceControls.push_back(std::move(control));
    // Stable for the same reason as addKnob's pointer.
    return &choiceControls.back()->box;
}

void MorthwickEditor::addStepRow(const EditorTable::StepRowEntry& row)
{
    auto& state = processorRef.parameterState;
    for (size_t i = 0; i < stepButtons.size(); ++i)
    {
        // Shown from 1, while parameter IDs count from 0: button 3 is "Step 4" and binds to the
        // prefix followed by 3.
        stepButtons[i].setTooltip("Step " + juce::String(int(i) + 1) + ": lit = volume cut");
        addAndMakeVisible(stepButtons[i]);
        stepAttachments[i] = std::make_unique<ButtonAttachment>(
            state, row.stepParamPrefix + juce::String(int(i)), stepButtons[i]);
    }

    tailsButton.setTooltip("Let delay and reverb ring through the cut steps");
    addAndMakeVisible(tailsButton);
    tailsAttachment = std::make_unique<ButtonAttachment>(state, row.tailsParamID, tailsButton);

    // A raw atomic value the timer reads every tick. If the ID is unknown this is null, and the
    // timer then counts zero active steps.
    stepCountValue = state.getRawParameterValue(row.stepCountParamID);
}
