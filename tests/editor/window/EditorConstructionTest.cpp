// What the window builds: one control per parameter, each really attached to its own parameter,
// every control a direct child, and the captions, tooltips and choice items the user reads.

#include "WindowUnderTest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace window_test;

namespace
{
// Every ranged parameter's value in the normalised 0 to 1 range, keyed by ID, so that a knob, a
// choice box and a switch are all compared in one unit; parameters that are not
// RangedAudioParameter are left out.
std::map<juce::String, float> allNormalisedValues(MorthwickProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}
} // namespace

// The counts add up: 28 section knobs plus 9 module knobs make the 37 knobs, and 37 knobs, 5
// choice boxes, 5 power buttons, TAILS and 16 steps make 64, the number of parameters.
TEST(EditorConstruction, ControlCountsMatchTheParameterGroups)
{
    WindowUnderTest window;
    auto& inspector = window.inspector;

    EXPECT_EQ(inspector.knobs().size(), 37u);
    size_t sectionKnobs = 0;
    for (auto& section : inspector.sections())
        sectionKnobs += section.knobs.size();
    size_t moduleKnobs = 0;
    for (auto& module : inspector.modules())
        moduleKnobs += module.knobs.size();
    EXPECT_EQ(sectionKnobs, 28u);
    EXPECT_EQ(moduleKnobs, 9u);
    EXPECT_EQ(window.processor.getParameters().size(), 64);
    // boundControls must list exactly one control per parameter; the next test then shows that
    // each is a different one.
    EXPECT_EQ(boundControls(inspector).size(), 64u);
}

// Moves every control in turn and watches all 64 parameters: each control must drive exactly
// its own parameter, and together they cover every parameter once.
TEST(EditorConstruction, EveryControlDrivesExactlyItsOwnParameter)
{
    WindowUnderTest window;
    std::set<juce::String> driven;
    for (const auto& control : boundControls(window.inspector))
    {
        // Taken again for each control, because the controls moved before this one have already
        // changed their own parameters.
        const auto before = allNormalisedValues(window.processor);
        // The move notifies synchronously and no message loop runs here, so the attachment must
        // have written the parameter before the next snapshot is taken.
        control.moveToAnotherValue();
        const auto after = allNormalisedValues(window.processor);

        std::vector<juce::String> changed;
        // Both maps come from the same parameter list, so at() always finds the ID. The exact
        // comparison counts any change at all, even a tiny one.
        for (const auto& [id, value] : before)
            if (after.at(id) != value)
                changed.push_back(id);
        // ASSERT rather than EXPECT, so that changed[0] below is never read from an empty list.
        ASSERT_EQ(changed.size(), 1u) << "moving the control of " << control.paramID;
        EXPECT_EQ(changed[0], control.paramID);
        driven.insert(changed[0]);
    }
    // Each control changed exactly one parameter, and 64 distinct IDs across 64 controls means no
    // two controls share a parameter and none is left out.
    EXPECT_EQ(driven.size(), 64u);
}

TEST(EditorConstruction, EveryControlIsADirectChildAndNothingElseIs)
{
    WindowUnderTest window;
    auto& inspector = window.inspector;
    auto& editor = *window.editor;

    // Each knob's slider and caption, the eyes, five power buttons, 16 steps, TAILS, five
    // choice boxes, the preset box and its four buttons.
    EXPECT_EQ(editor.getNumChildComponents(), 107);

    std::vector<juce::Component*> expected;
    for (auto& knob : inspector.knobs())
    {
        expected.push_back(&knob->slider);
        expected.push_back(&knob->label);
    }
    for (const auto& control : boundControls(inspector))
        if (control.slider == nullptr)
            expected.push_back(control.component());
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &inspector.eyes(), &inspector.presetBox(), &inspector.prevPresetButton(),
             &inspector.nextPresetButton(), &inspector.savePresetButton(),
             &inspector.deletePresetButton()})
        expected.push_back(c);

    // 37 knobs give 74 sliders and captions, the 27 bound controls that are not sliders bring it
    // to 101, and the eyes, the preset box and its four buttons make 107.
    EXPECT_EQ(expected.size(), 107u);
    // The set catches a component that is listed twice, which the count alone would miss.
    std::set<juce::Component*> distinct(expected.begin(), expected.end());
    EXPECT_EQ(distinct.size(), 107u);
    for (auto* component : expected)
    {
        // The parent must be the editor itself, not a container nested inside it.
        EXPECT_EQ(component->getParentComponent(), &editor);
        EXPECT_TRUE(component->isVisible());
    }
    // Construction opens no dialog.
    EXPECT_EQ(inspector.activeDialog(), nullptr);
}

TEST(EditorConstruction, LookAndFeelInstalledOnTheWindowAndInheritedByChildren)
{
    WindowUnderTest window;
    auto& lookAndFeel = window.inspector.lookAndFeel();
    // The children are not given the look and feel themselves; getLookAndFeel finds the editor's
    // by walking up their parents.
    EXPECT_EQ(&window.editor->getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ(&window.inspector.presetBox().getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ(&window.inspector.knobs().front()->slider.getLookAndFeel(), &lookAndFeel);
    EXPECT_FALSE(window.editor->isResizable());
}

TEST(EditorConstruction, SectionsInOrderWithTheirKnobsAndChoiceBoxes)
{
    WindowUnderTest window;
    auto& inspector = window.inspector;
    struct Expected
    {
        const char* title;
        std::vector<const char*> captions;
        juce::ComboBox* box;
    };
    const Expected table[] = {
        {"VOICE", {"PITCH", "FORMANT", "WHISPER"}, nullptr},
        {"LAYER", {"PITCH", "FORMANT", "LEVEL"}, nullptr},
        {"DEMON", {"GROWL", "RASP"}, nullptr},
        {"RING MOD", {"MIX", "FREQ"}, nullptr},
        {"DISTORT", {"DRIVE"}, &inspector.distTypeBox()},
        {"FILTER", {"CUTOFF", "RESO"}, &inspector.filterTypeBox()},
        {"WOBBLE", {"WARBLE"}, nullptr},
        {"IN / OUT", {"INPUT", "DRY/WET", "OUTPUT"}, nullptr},
        {"LEGION", {"VOICES", "SPREAD"}, nullptr},
        {"REVERSE", {"MIX", "LENGTH"}, nullptr},
        {"DELAY", {"MIX", "TIME", "FEEDBACK"}, &inspector.delayTypeBox()},
        {"REVERB", {"MIX", "SIZE"}, nullptr},
        {"LO-FI", {"LO-FI", "NOISE"}, nullptr},
    };
    auto& sections = inspector.sections();
    // ASSERT, so that table[s] below stays in bounds.
    ASSERT_EQ(sections.size(), std::size(table));

    // Runs across every section, so each section's knobs must be the next consecutive knobs of the
    // window's list, in the same order.
    size_t knobIndex = 0;
    for (size_t s = 0; s < sections.size(); ++s)
    {
        SCOPED_TRACE(table[s].title);
        EXPECT_STREQ(sections[s].entry->title, table[s].title);
        // nullptr in the table means the section has no choice box.
        EXPECT_EQ(sections[s].choiceBox, table[s].box);
        ASSERT_EQ(sections[s].knobs.size(), table[s].captions.size());
        for (size_t k = 0; k < sections[s].knobs.size(); ++k, ++knobIndex)
        {
            EXPECT_EQ(sections[s].knobs[k], inspector.knobs()[knobIndex].get());
            EXPECT_EQ(sections[s].knobs[k]->label.getText(), table[s].captions[k]);
        }
    }
}

TEST(EditorConstruction, ModulesWithTitlesSwitchesTooltipsAndKnobs)
{
    WindowUnderTest window;
    auto& inspector = window.inspector;
    struct Expected
    {
        const char* title;
        const char* paramID;
        std::vector<const char*> captions;
    };
    const Expected table[] = {
        {"STUTTER", "stutterOn", {"STEPS", "DEPTH", "SMOOTH"}},
        {"REPEAT", "repeatOn", {"DROP"}},
        {"TAPE STOP", "tapeOn", {"TIME"}},
        {"FREEZE", "freezeOn", {"SIZE", "MIX"}},
        {"DIVE", "diveOn", {"AMOUNT", "TIME"}},
    };
    // The thirteen sections hold the first 28 knobs (3+3+2+2+1+2+1+3+2+2+3+2+2), so the modules'
    // knobs start at index 28.
    size_t knobIndex = 28;
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(table[i].title);
        auto& module = inspector.modules()[i];
        EXPECT_STREQ(module.entry->title, table[i].title);
        EXPECT_STREQ(module.entry->powerParamID, table[i].paramID);
        EXPECT_EQ(module.powerButton.getButtonText(), "ON");
        // Built from the title, so for example "TAPE STOP" gives "Engage TAPE STOP (automatable)".
        EXPECT_EQ(module.powerButton.getTooltip(),
                  juce::String("Engage ") + table[i].title + " (automatable)");
        EXPECT_FALSE(module.wasOn);
        auto& knobs = module.knobs;
        ASSERT_EQ(knobs.size(), table[i].captions.size());
        for (size_t k = 0; k < knobs.size(); ++k, ++knobIndex)
        {
            EXPECT_EQ(knobs[k], inspector.knobs()[knobIndex].get());
            EXPECT_EQ(knobs[k]->label.getText(), table[i].captions[k]);
        }
    }
}

TEST(EditorConstruction, StepAndTailsTooltipsCountStepsFromOne)
{
    WindowUnderTest window;
    auto& steps = window.inspector.stepButtons();
    // The index plus one, checked at both ends and at a two-digit step.
    EXPECT_EQ(steps[0].getTooltip(), "Step 1: lit = volume cut");
    EXPECT_EQ(steps[9].getTooltip(), "Step 10: lit = volume cut");
    EXPECT_EQ(steps[15].getTooltip(), "Step 16: lit = volume cut");
    EXPECT_EQ(window.inspector.tailsButton().getButtonText(), "TAILS");
    EXPECT_EQ(window.inspector.tailsButton().getTooltip(),
              "Let delay and reverb ring through the cut steps");

    // Only the switches carry tooltips.
    for (auto& knob : window.inspector.knobs())
        EXPECT_TRUE(knob->slider.getTooltip().isEmpty());
    EXPECT_TRUE(window.inspector.distTypeBox().getTooltip().isEmpty());
    EXPECT_TRUE(window.inspector.savePresetButton().getTooltip().isEmpty());
}

TEST(EditorConstruction, ChoiceBoxItemsAreTheParameterChoicesWithIdsFromOne)
{
    WindowUnderTest window;
    auto& inspector = window.inspector;
    const std::pair<juce::ComboBox*, const char*> boxes[] = {
        {&inspector.distTypeBox(), "distType"},
        {&inspector.filterTypeBox(), "filterType"},
        {&inspector.delayTypeBox(), "delayType"},
        {&inspector.stutterRateBox(), "stutterRate"},
        {&inspector.repeatLengthBox(), "repeatLength"},
    };
    const std::map<juce::String, juce::StringArray> items = {
        {"distType", {"Tube", "Fuzz", "Bitcrush", "Radio", "Saturate"}},
        {"filterType", {"Off", "Low-pass", "Band-pass", "High-pass"}},
        {"delayType", {"Digital", "Ping-Pong", "Analog", "Tape"}},
        {"stutterRate", {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"}},
        {"repeatLength", {"1/4", "1/8", "1/16", "1/32", "1/64"}},
    };
    for (const auto& [box, id] : boxes)
    {
        SCOPED_TRACE(id);
        // Must be an AudioParameterChoice; anything else gives nullptr here and stops this box's
        // checks.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(
            window.processor.parameterState.getParameter(id));
        ASSERT_NE(choice, nullptr);
        const auto& expected = items.at(id);
        // The parameter's own choices are checked first, so a mismatch in the box is not mistaken
        // for one in the parameter.
        EXPECT_EQ(choice->choices, expected);
        ASSERT_EQ(box->getNumItems(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(box->getItemText(i), expected[i]);
            // IDs start at 1 because a ComboBox uses ID 0 for "nothing selected"; this is why
            // BoundControl::value subtracts one.
            EXPECT_EQ(box->getItemId(i), i + 1);
        }
        // Selected at once to the parameter's current choice.
        EXPECT_EQ(box->getSelectedId(), choice->getIndex() + 1);
    }
}

TEST(EditorConstruction, KnobCaptionsValueBoxesAndDoubleClickValues)
{
    WindowUnderTest window;
    const std::set<juce::String> big = {"pitch", "formant", "growl", "rasp"};
    auto& knobs = window.inspector.knobs();
    ASSERT_EQ(knobs.size(), 37u);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const juce::String id = knobParameterIDs[i];
        SCOPED_TRACE(id);
        auto& knob = *knobs[i];
        // Only the four IDs in the set get the big caption, which is 17 high instead of 14 and
        // uses the other text colour.
        const bool isBig = big.count(id) > 0;
        EXPECT_EQ(knob.big, isBig);

        EXPECT_EQ(knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE(knob.slider.isTextBoxEditable());
        EXPECT_EQ(knob.slider.getTextBoxWidth(), 74);
        EXPECT_EQ(knob.slider.getTextBoxHeight(), 17);
        // The drag distance is checked for every knob, the big ones included.
        EXPECT_EQ(knob.slider.getMouseDragSensitivity(), 220);
        EXPECT_EQ(knob.slider.findColour(juce::Slider::textBoxTextColourId).getARGB(), 0xe0d6c7a6u);
        EXPECT_EQ(knob.slider.findColour(juce::Slider::textBoxOutlineColourId).getARGB(),
                  0xff3a2418u);
        EXPECT_EQ(knob.slider.findColour(juce::Slider::textBoxBackgroundColourId).getARGB(),
                  0x90000000u);

        EXPECT_EQ(knob.label.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ(knob.label.getFont().getHeight(), isBig ? 17.0f : 14.0f);
        EXPECT_FLOAT_EQ(knob.label.getFont().getExtraKerningFactor(), 0.1f);
        EXPECT_FALSE(knob.label.getFont().isBold());
        EXPECT_EQ(knob.label.findColour(juce::Label::textColourId).getARGB(),
                  isBig ? 0xffd6c7a6u : 0xffa8997cu);
        EXPECT_FLOAT_EQ(knob.label.getMinimumHorizontalScale(), 0.6f);

        // The attachment gave the slider the parameter's range and value texts.
        auto* parameter = window.processor.parameterState.getParameter(id);
        const auto& range = parameter->getNormalisableRange();
        // The slider never set these itself; the attachment copied them from the parameter's
        // range.
        EXPECT_DOUBLE_EQ(knob.slider.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ(knob.slider.getMaximum(), range.end);
        // The slider's text for its current value must match the parameter's own text, which shows
        // the attachment also gave it the parameter's value-to-text conversion.
        EXPECT_EQ(knob.slider.getTextFromValue(knob.slider.getValue()),
                  parameter->getCurrentValueAsText());
        // Double-clicking returns the knob to the parameter's default, in plain units.
        EXPECT_NEAR(knob.slider.getDoubleClickReturnValue(),
                    defaultPlainValue(window.processor, id), 1e-6);
    }
}

TEST(EditorConstruction, TheEyesLetClicksThrough)
{
    WindowUnderTest window;
    // Both start true, so the test also fails if the call leaves them untouched.
    bool eyesClick = true;
    bool childrenClick = true;
    window.inspector.eyes().getInterceptsMouseClicks(eyesClick, childrenClick);
    EXPECT_FALSE(eyesClick);
    EXPECT_FALSE(childrenClick);
}

// A host creates the window before it has any window of its own; nothing in construction may
// depend on a screen being there (this test program runs without one).
TEST(EditorConstruction, BuildsWithoutAnyDisplay)
{
    // The test only means something with no screen at all, so it is skipped whenever a display is
    // found.
    if (juce::Desktop::getInstance().getDisplays().displays.size() > 0)
        GTEST_SKIP() << "a display is present";
    WindowUnderTest window;
    // The size is fixed at 1180 by 850 and does not depend on any display.
    EXPECT_EQ(window.editor->getWidth(), 1180);
    EXPECT_EQ(window.editor->getHeight(), 850);
    // No peer: construction never put the window on the desktop.
    EXPECT_EQ(window.editor->getPeer(), nullptr);
}
