/*
 * Builds the window. It creates every knob with its label and parameter attachment, and thirteen
 * sections in the order the layout rows expect. It adds the five performance modules with their
 * power buttons, sixteen step buttons, the choice boxes and the preset bar wired to its handlers.
 * Then it sizes the window, which lays it out and renders the background, and starts the refresh
 * timer. addKnob owns each knob in the knobs vector and hands back a raw pointer, which sections
 * and module rows keep. The destructor closes open menus and detaches the look-and-feel before
 * members are destroyed.
 */
#include "MorthwickEditor.h"

#include "ProceduralTextures.h"

MorthwickEditor::MorthwickEditor(MorthwickProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner)
{
    // Installed before the first child is added, so every child and every popup menu opened
    // from a choice box draws through it.
    setLookAndFeel(&lookAndFeel);

    addAndMakeVisible(eyes);
    // Clicks on the eyes pass through to whatever lies beneath them.
    eyes.setInterceptsMouseClicks(false, false);

    // The call order fixes each section's index. VOICE, LAYER and DEMON fill the first row; RING
    // MOD to IN / OUT fill the second; LEGION to LO-FI fill the third. A true third argument gives
    // the knob a larger, brighter caption.
    addSection("VOICE",
               {addKnob("pitch", "Pitch", true), addKnob("formant", "Formant", true),
                addKnob("whisper", "Whisper", false)},
               nullptr);
    addSection("LAYER",
               {addKnob("layerPitch", "Pitch", false), addKnob("layerFormant", "Formant", false),
                addKnob("layerLevel", "Level", false)},
               nullptr);
    addSection("DEMON", {addKnob("growl", "Growl", true), addKnob("rasp", "Rasp", true)}, nullptr);
    addSection("RING MOD", {addKnob("ringMix", "Mix", false), addKnob("ringFreq", "Freq", false)},
               nullptr);
    // A non-null box is placed in the section's title band by layoutSection.
    addSection("DISTORT", {addKnob("distDrive", "Drive", false)}, &distTypeBox);
    addSection("FILTER", {addKnob("cutoff", "Cutoff", false), addKnob("resonance", "Reso", false)},
               &filterTypeBox);
    addSection("WOBBLE", {addKnob("wobble", "Warble", false)}, nullptr);
    addSection("IN / OUT",
               {addKnob("inputDb", "Input", false), addKnob("mix", "Dry/Wet", false),
                addKnob("outputDb", "Output", false)},
               nullptr);
    addSection("LEGION",
               {addKnob("legion", "Voices", false), addKnob("legionSpread", "Spread", false)},
               nullptr);
    addSection("REVERSE",
               {addKnob("reverseMix", "Mix", false), addKnob("reverseLength", "Length", false)},
               nullptr);
    addSection("DELAY",
               {addKnob("delayMix", "Mix", false), addKnob("delayTime", "Time", false),
                addKnob("delayFeedback", "Feedback", false)},
               &delayTypeBox);
    addSection("REVERB", {addKnob("reverbMix", "Mix", false), addKnob("reverbSize", "Size", false)},
               nullptr);
    addSection("LO-FI", {addKnob("lofi", "Lo-Fi", false), addKnob("lofiNoise", "Noise", false)},
               nullptr);

    auto& state = processorRef.parameterState;

    // Both tables are indexed by module position and have five entries, matching modules. Layout
    // treats index 0 as the stutter module with the step grid and index 1 as the repeat module
    // with the length box.
    static const char* const moduleTitles[] = {"STUTTER", "REPEAT", "TAPE STOP", "FREEZE", "DIVE"};
    static const char* const moduleParams[] = {"stutterOn", "repeatOn", "tapeOn", "freezeOn",
                                               "diveOn"};
    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& module = modules[i];
        module.title = moduleTitles[i];
        module.paramID = moduleParams[i];
        module.powerButton.setTooltip("Engage " + module.title + " (automatable)");
        addAndMakeVisible(module.powerButton);
        // The attachment ties the button's toggle state to the named on/off parameter.
        module.attachment =
            std::make_unique<ButtonAttachment>(state, module.paramID, module.powerButton);
    }

    // These knobs are also owned by the knobs vector, but they belong to no section;
    // layoutPerformanceStrip places them by the same index as modules.
    moduleKnobs[0] = {addKnob("stutterSteps", "Steps", false),
                      addKnob("stutterDepth", "Depth", false),
                      addKnob("stutterSmooth", "Smooth", false)};
    moduleKnobs[1] = {addKnob("repeatDrop", "Drop", false)};
    moduleKnobs[2] = {addKnob("tapeTime", "Time", false)};
    moduleKnobs[3] = {addKnob("freezeSize", "Size", false), addKnob("freezeMix", "Mix", false)};
    moduleKnobs[4] = {addKnob("diveAmount", "Amount", false), addKnob("diveTime", "Time", false)};

    for (size_t i = 0; i < stepButtons.size(); ++i)
    {
        // Parameter IDs are zero-based while tooltips are one-based; i = 3 gives "step3" and "Step
        // 4".
        const auto index = juce::String(int(i));
        stepButtons[i].setTooltip("Step " + juce::String(int(i) + 1) + ": lit = volume cut");
        addAndMakeVisible(stepButtons[i]);
        stepAttachments[i] =
            std::make_unique<ButtonAttachment>(state, "step" + index, stepButtons[i]);
    }

    tailsButton.setTooltip("Let delay and reverb ring through the cut steps");
    addAndMakeVisible(tailsButton);
    tailsAttachment = std::make_unique<ButtonAttachment>(state, "stutterTails", tailsButton);

    // Each box gets its items before its attachment, so the attachment selects the current
    // choice at once.
    stutterRateBox.addItemList({"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"}, 1);
    repeatLengthBox.addItemList({"1/4", "1/8", "1/16", "1/32", "1/64"}, 1);
    addAndMakeVisible(stutterRateBox);
    addAndMakeVisible(repeatLengthBox);
    stutterRateAttachment =
        std::make_unique<ComboBoxAttachment>(state, "stutterRate", stutterRateBox);
    repeatLengthAttachment =
        std::make_unique<ComboBoxAttachment>(state, "repeatLength", repeatLengthBox);

    // Picking an entry loads that preset through loadSelectedPreset.
    presetBox.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible(presetBox);

    // The arrow buttons step one preset back or forward.
    prevPresetButton.onClick = [this] { stepPreset(-1); };
    nextPresetButton.onClick = [this] { stepPreset(1); };
    savePresetButton.onClick = [this] { showSaveDialog(); };
    deletePresetButton.onClick = [this] { confirmDeletePreset(); };
    addAndMakeVisible(prevPresetButton);
    addAndMakeVisible(nextPresetButton);
    addAndMakeVisible(savePresetButton);
    addAndMakeVisible(deletePresetButton);

    // This runs before setSize, so the preset list is filled before the first layout.
    refreshPresetList();

    // The distortion and filter boxes are filled here, and their attachments are made later, after
    // the items are present.
    distTypeBox.addItemList({"Tube", "Fuzz", "Bitcrush", "Radio", "Saturate"}, 1);

    delayTypeBox.addItemList({"Digital", "Ping-Pong", "Analog", "Tape"}, 1);
    addAndMakeVisible(delayTypeBox);
    delayTypeAttachment = std::make_unique<ComboBoxAttachment>(state, "delayType", delayTypeBox);

    filterTypeBox.addItemList({"Off", "Low-pass", "Band-pass", "High-pass"}, 1);
    addAndMakeVisible(distTypeBox);
    addAndMakeVisible(filterTypeBox);
    distTypeAttachment = std::make_unique<ComboBoxAttachment>(state, "distType", distTypeBox);
    filterTypeAttachment = std::make_unique<ComboBoxAttachment>(state, "filterType", filterTypeBox);

    // The first layout (and background rendering) happens here, with every control present.
    setSize(1180, 850);

    // Last, so that no tick sees a half-built window.
    startTimer(33);
}

MorthwickEditor::~MorthwickEditor()
{
    // A choice box's menu lives in its own desktop window and draws through our look-and-feel;
    // it must close before the look-and-feel and the box go away.
    juce::PopupMenu::dismissAllActiveMenus();
    // Stopping the timer means no tick runs while members are being destroyed.
    stopTimer();
    // The editor stops pointing at its look-and-feel before that member is destroyed.
    setLookAndFeel(nullptr);
}

// The Knob lives behind a unique_ptr, so the returned pointer stays valid when the knobs vector
// grows.
MorthwickEditor::Knob* MorthwickEditor::addKnob(const juce::String& paramID,
                                                const juce::String& caption, bool big)
{
    auto knob = std::make_unique<Knob>();
    knob->big = big;

    auto& slider = knob->slider;
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 74, 17);
    slider.setColour(juce::Slider::textBoxTextColourId,
                     EditorPalette::bone.withAlpha(juce::uint8(0xe0)));
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0xff3a2418u));
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0x90000000u));
    // A drag of 220 px sweeps the slider's full range.
    slider.setMouseDragSensitivity(220);

    auto& label = knob->label;
    label.setText(caption.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(impactFont(big ? 17.0f : 14.0f).withExtraKerningFactor(0.1f));
    label.setColour(juce::Label::textColourId, big ? EditorPalette::bone : EditorPalette::ash);
    // A caption may be squeezed to 60% of its width before it gets truncated.
    label.setMinimumHorizontalScale(0.6f);

    addAndMakeVisible(slider);
    addAndMakeVisible(label);

    // The attachment sets the slider's range and value from the parameter, so it comes after the
    // styling.
    knob->attachment =
        std::make_unique<SliderAttachment>(processorRef.parameterState, paramID, slider);

    // An unknown ID leaves double-click reset off. Otherwise a double-click returns the slider to
    // the parameter's default, converted from 0–1 to real units.
    if (auto* parameter = processorRef.parameterState.getParameter(paramID))
        slider.setDoubleClickReturnValue(
            true, double(parameter->convertFrom0to1(parameter->getDefaultValue())));

    knobs.push_back(std::move(knob));
    return knobs.back().get();
}

// Sections are appended in call order, and resized relies on that order for its row indices.
void MorthwickEditor::addSection(juce::String title, std::vector<Knob*> sectionKnobs,
                                 juce::ComboBox* choiceBox)
{
    KnobSection section;
    section.title = std::move(title);
    section.knobs = std::move(sectionKnobs);
    section.choiceBox = choiceBox;
    sections.push_back(std::move(section));
}
