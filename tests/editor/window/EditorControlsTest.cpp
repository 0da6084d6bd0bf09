// Values travel both ways through the attachments: the user's moves reach the parameters, and
// host automation, programs and state restores reach the controls; a new window shows the
// current values at once.

#include "WindowUnderTest.h"

#include <gtest/gtest.h>

#include <thread>

using namespace window_test;

namespace
{
// Builds a left-button mouse event at the component's centre, with the caller's modifiers added
// and the given click count. Both the event component and the originator are the component itself,
// so slider mouse handlers can be called directly without a window or a screen.
juce::MouseEvent clickOn(juce::Component& component, juce::ModifierKeys modifiers, int clicks)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre,
                            modifiers.withFlags(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &component, &component, now, centre, now, clicks,
                            false);
}

// Takes the first Label child of the slider as its value box. Returns nullptr when the slider
// shows no box, and typeInto turns that into a fatal failure.
juce::Label* valueBoxOf(juce::Slider& slider)
{
    for (int i = 0; i < slider.getNumChildComponents(); ++i)
        if (auto* label = dynamic_cast<juce::Label*>(slider.getChildComponent(i)))
            return label;
    return nullptr;
}

// Types into the knob's value box as a user does: opens its editor, types, presses return.
void typeInto(juce::Slider& slider, const juce::String& text)
{
    // ASSERT_ in a void helper returns only from the helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so the test stops too.
    auto* box = valueBoxOf(slider);
    ASSERT_NE(box, nullptr);
    box->showEditor();
    auto* field = box->getCurrentTextEditor();
    ASSERT_NE(field, nullptr);
    // Passing false sends no change notification, so the text is committed only by the return key
    // below.
    field->setText(text, false);
    field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The field reports the return key through a posted message.
    runMessageLoop(10);
}

// Looks for the id in knobParameterIDs and uses the same index into knobs(), so the knob list and
// the id table must keep the same order. An unknown id records a failure but still returns the
// first knob, so the test can carry on.
EditorInspector::Knob& knobFor(WindowUnderTest& window, const juce::String& id)
{
    for (size_t i = 0; i < 37; ++i)
        if (id == knobParameterIDs[i])
            return *window.inspector.knobs()[i];
    ADD_FAILURE() << "no knob for " << id;
    return *window.inspector.knobs().front();
}

// Sets every parameter away from its default: the lower end of its range, or the upper end
// when the default already is the lower end.
void setEveryParameterAwayFromDefault(MorthwickProcessor& processor)
{
    // Only ranged parameters are moved. A normalised default below 0.5 goes to 1, any other goes
    // to 0; a default of 0.5, for example, becomes 0.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
}

// Compares what each bound control shows, not the parameter itself, with the parameter's default
// in plain units. Differences up to 1e-4 count as equal.
int controlsAwayFromDefault(WindowUnderTest& window)
{
    int count = 0;
    for (const auto& control : boundControls(window.inspector))
        if (std::abs(control.value() - defaultPlainValue(window.processor, control.paramID)) > 1e-4)
            ++count;
    return count;
}
} // namespace

TEST(EditorControls, MovingAKnobMovesItsParameter)
{
    WindowUnderTest window;
    struct Case
    {
        const char* id;
        double value;
    };
    for (const auto& c :
         {Case{"pitch", -5.0}, Case{"cutoff", 2500.0}, Case{"delayTime", 300.0},
          Case{"outputDb", -12.0}, Case{"stutterSteps", 8.0}, Case{"diveTime", 1.0}})
    {
        auto& slider = knobFor(window, c.id).slider;
        // The synchronous notification lets the attachment write the parameter before the check
        // below reads it.
        slider.setValue(c.value, juce::sendNotificationSync);
        // The tolerance is relative plus a small absolute part. For cutoff 2500 it is 2.5001, and
        // for diveTime 1.0 it is 0.0011.
        EXPECT_NEAR(plainValue(window.processor, c.id), c.value, 1e-3 * std::abs(c.value) + 1e-4)
            << c.id;
    }
}

TEST(EditorControls, HostChangesMoveTheControls)
{
    WindowUnderTest window;
    auto& in = window.inspector;

    setPlainValue(window.processor, "pitch", 12.0f);
    // No message loop runs between the change and this check, so a change made on the message
    // thread must reach the knob at once.
    EXPECT_NEAR(knobFor(window, "pitch").slider.getValue(), 12.0, 1e-4);

    setPlainValue(window.processor, "distType", 3.0f);
    // Combo item ids are the choice index plus one, so index 3 is item 4.
    EXPECT_EQ(in.distTypeBox().getSelectedId(), 4);
    EXPECT_EQ(in.distTypeBox().getText(), "Radio");

    setPlainValue(window.processor, "stutterRate", 5.0f);
    EXPECT_EQ(in.stutterRateBox().getText(), "1/16T");

    setPlainValue(window.processor, "freezeOn", 1.0f);
    EXPECT_TRUE(in.modules()[3].powerButton.getToggleState());
    setPlainValue(window.processor, "step7", 1.0f);
    // Step 7 turns on button 7 while its neighbour 6 stays off, so step numbers map one to one
    // onto stepButtons() indices.
    EXPECT_TRUE(in.stepButtons()[7].getToggleState());
    EXPECT_FALSE(in.stepButtons()[6].getToggleState());
}

// Automation from another thread reaches the controls on the next turn of the message loop.
TEST(EditorControls, AutomationFromAnotherThreadReachesTheControls)
{
    WindowUnderTest window;
    // The values are set on another thread, and that thread is joined before the loop runs. Only
    // what the message loop delivers can move the controls.
    std::thread host(
        [&]
        {
            setPlainValue(window.processor, "cutoff", 4000.0f);
            setPlainValue(window.processor, "filterType", 2.0f);
            setPlainValue(window.processor, "stutterTails", 1.0f);
        });
    host.join();
    runMessageLoop(50);
    EXPECT_NEAR(knobFor(window, "cutoff").slider.getValue(), 4000.0, 0.5);
    EXPECT_EQ(window.inspector.filterTypeBox().getText(), "Band-pass");
    EXPECT_TRUE(window.inspector.tailsButton().getToggleState());
}

TEST(EditorControls, ChoosingAChoiceItemSetsTheChoice)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    // Starting from choice 2 makes the switch to item 1 (index 0) a visible change.
    setPlainValue(window.processor, "delayType", 2.0f);
    in.delayTypeBox().setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(plainValue(window.processor, "delayType"), 0.0f);
    in.repeatLengthBox().setSelectedId(5, juce::sendNotificationSync);
    // Item id 5 maps to choice index 4.
    EXPECT_EQ(plainValue(window.processor, "repeatLength"), 4.0f);
}

TEST(EditorControls, TypedValuesGoThroughTheParameterParser)
{
    WindowUnderTest window;
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
        const char* shown; // the parameter's own text for the value
    };
    const Case cases[] = {
        {"pitch", "+7", 7.0f, "+7.0 st"},          {"pitch", "-3.5 st", -3.5f, "-3.5 st"},
        {"whisper", "45", 0.45f, "45%"},           {"cutoff", "2.5k", 2500.0f, "2.5 kHz"},
        {"delayTime", "300 ms", 300.0f, "300 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " typed " + c.typed);
        auto& slider = knobFor(window, c.id).slider;
        ASSERT_NO_FATAL_FAILURE(typeInto(slider, c.typed));
        // For example, "2.5k" must go through the parameter's parser to 2500. The box then shows
        // the parameter's own text for that value, "2.5 kHz".
        EXPECT_NEAR(plainValue(window.processor, c.id), c.expected, 1e-3f * std::abs(c.expected));
        EXPECT_NEAR(slider.getValue(), double(c.expected), 1e-3 * std::abs(c.expected));
        EXPECT_EQ(valueBoxOf(slider)->getText(), c.shown);
    }
}

TEST(EditorControls, DoubleClickOrAltClickReturnsTheDefault)
{
    WindowUnderTest window;
    for (const char* id : {"pitch", "cutoff", "mix", "stutterSmooth"})
    {
        auto& slider = knobFor(window, id).slider;
        const auto fallback = defaultPlainValue(window.processor, id);

        // Starts from the minimum so the reset can be seen. The assertion stops the test if the
        // minimum equals the default, because the check would then prove nothing.
        slider.setValue(slider.getMinimum(), juce::sendNotificationSync);
        ASSERT_NE(plainValue(window.processor, id), fallback) << id;
        slider.mouseDoubleClick(clickOn(slider, {}, 2));
        // The 1e-6 added to the relative tolerance keeps a nonzero tolerance when the default is
        // zero.
        EXPECT_NEAR(plainValue(window.processor, id), fallback, 1e-4f * std::abs(fallback) + 1e-6f)
            << id << " after a double-click";

        slider.setValue(slider.getMaximum(), juce::sendNotificationSync);
        // The alt-click is sent as a separate down and up with the alt modifier, starting this
        // time from the maximum.
        slider.mouseDown(clickOn(slider, juce::ModifierKeys::altModifier, 1));
        slider.mouseUp(clickOn(slider, juce::ModifierKeys::altModifier, 1));
        EXPECT_NEAR(plainValue(window.processor, id), fallback, 1e-4f * std::abs(fallback) + 1e-6f)
            << id << " after an alt-click";
    }
}

TEST(EditorControls, FactoryProgramMovesEveryControl)
{
    WindowUnderTest window;
    ASSERT_GT(window.processor.getNumPrograms(), 1);
    // Program 0 is skipped here so that the final switch back to it is a real change.
    for (int program = 1; program < window.processor.getNumPrograms(); ++program)
    {
        window.processor.setCurrentProgram(program);
        runMessageLoop(5);
        expectControlsShowParameters(window.inspector,
                                     window.processor.getProgramName(program).toRawUTF8());
    }
    // The last program really moved controls away from their defaults.
    EXPECT_GT(controlsAwayFromDefault(window), 3);

    // This check runs without a turn of the message loop.
    window.processor.setCurrentProgram(0);
    expectControlsShowParameters(window.inspector, "Init (Clean)");
}

TEST(EditorControls, HostStateRestoreMovesEveryControl)
{
    // A separate processor produces the state, so the window's processor can change only through
    // setStateInformation.
    MorthwickProcessor source;
    setEveryParameterAwayFromDefault(source);
    juce::MemoryBlock state;
    source.getStateInformation(state);

    WindowUnderTest window;
    // A fresh window must show every default before the restore, or the count after it would prove
    // nothing.
    ASSERT_EQ(controlsAwayFromDefault(window), 0);
    window.processor.setStateInformation(state.getData(), int(state.getSize()));
    runMessageLoop(20);

    expectControlsShowParameters(window.inspector, "after the restore");
    EXPECT_EQ(controlsAwayFromDefault(window), 64);
}

TEST(EditorControls, ANewWindowShowsTheCurrentValuesAtOnce)
{
    MorthwickProcessor processor;
    setEveryParameterAwayFromDefault(processor);
    {
        // The first editor is built and destroyed in its own scope. The second must still show the
        // values, which were set before either editor existed.
        MorthwickEditor first(processor);
    }
    MorthwickEditor editor(processor);
    EditorInspector inspector{editor};
    // No message loop runs here, so the values must already be shown when the editor is
    // constructed.
    expectControlsShowParameters(inspector, "in a new window");

    int away = 0;
    for (const auto& control : boundControls(inspector))
        if (std::abs(control.value() - defaultPlainValue(processor, control.paramID)) > 1e-4)
            ++away;
    EXPECT_EQ(away, 64);
}
