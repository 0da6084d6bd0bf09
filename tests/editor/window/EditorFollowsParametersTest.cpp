// The controls follow values changed on other threads (the host's automation, a host thread's
// program change) at the window's next refresh, and by nothing else: no message is posted for
// them, so the thread that changed the value never touches the message queue. What the user does
// still reaches the host as gestures.

#include "HeadlessWindow.h"
#include "WindowUnderTest.h"

#include <gtest/gtest.h>

#include <thread>

using namespace window_test;

namespace
{
// Matches the id by its index in knobParameterIDs, which must keep the same order as knobs(). An
// unknown id records a failure and returns the first knob.
EditorInspector::Knob& knobOf(WindowUnderTest& window, const juce::String& id)
{
    for (size_t i = 0; i < 37; ++i)
        if (id == knobParameterIDs[i])
            return *window.inspector.knobs()[i];
    ADD_FAILURE() << "no knob for " << id;
    return *window.inspector.knobs().front();
}

// Counts value changes, gesture begins and gesture ends on one parameter. The ternary picks which
// counter to increment.
struct GestureCount final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0, changes = 0;
};
} // namespace

TEST(EditorFollowsParameters, ValuesFromAnotherThreadAreShownAtTheNextRefreshOnly)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    // With the timer stopped, the window refreshes only when the test calls tick().
    in.stopTimer();

    std::thread host(
        [&]
        {
            setPlainValue(window.processor, "pitch", 12.0f);
            setPlainValue(window.processor, "distType", 3.0f);
            setPlainValue(window.processor, "freezeOn", 1.0f);
            setPlainValue(window.processor, "step5", 1.0f);
        });
    host.join();

    // Nothing was posted for the window: the message loop alone moves no control.
    runMessageLoop(50);
    // Pitch still at 0 and distType still on item 1 after the loop show that nothing was posted
    // for these changes.
    EXPECT_NEAR(knobOf(window, "pitch").slider.getValue(), 0.0, 1e-4);
    EXPECT_EQ(in.distTypeBox().getSelectedId(), 1);
    EXPECT_FALSE(in.modules()[3].powerButton.getToggleState());
    EXPECT_FALSE(in.stepButtons()[5].getToggleState());

    // One refresh shows every one of them.
    in.tick();
    EXPECT_NEAR(knobOf(window, "pitch").slider.getValue(), 12.0, 1e-4);
    EXPECT_EQ(in.distTypeBox().getSelectedId(), 4);
    EXPECT_TRUE(in.modules()[3].powerButton.getToggleState());
    EXPECT_TRUE(in.stepButtons()[5].getToggleState());
    // Also checks every other bound control against its parameter after that single refresh.
    expectControlsShowParameters(in, "after one refresh");
}

TEST(EditorFollowsParameters, ADragIsOneGestureAndAClickIsAnother)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    in.stopTimer();
    // The headless window gives the editor a peer, so the mouse events below go through the normal
    // dispatch path to the slider.
    HeadlessWindow desktop(window.editor->getWidth(), window.editor->getHeight());
    desktop.addAndMakeVisible(*window.editor);
    desktop.show();

    auto* pitch = window.processor.parameterState.getParameter("pitch");
    auto* freeze = window.processor.parameterState.getParameter("freezeOn");
    GestureCount pitchGestures, freezeGestures;
    pitch->addListener(&pitchGestures);
    freeze->addListener(&freezeGestures);

    auto& slider = knobOf(window, "pitch").slider;
    const auto centre =
        desktop.getLocalPoint(&slider, slider.getLocalBounds().getCentre()).toFloat();
    auto* peer = desktop.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    // Event times only need to increase: each move comes 20 later than the last.
    juce::int64 time = 50000000;
    peer->handleMouseEvent(source, centre, juce::ModifierKeys::leftButtonModifier,
                           juce::MouseInputSource::defaultPressure, 0.0f, ++time);
    // Ten 6 px steps upward with the button held, then a release at the last point (60 px up).
    // This should give exactly one begin/end pair and several value changes.
    for (int step = 1; step <= 10; ++step)
        peer->handleMouseEvent(source, centre.translated(0.0f, -6.0f * float(step)),
                               juce::ModifierKeys::leftButtonModifier,
                               juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
    peer->handleMouseEvent(source, centre.translated(0.0f, -60.0f), juce::ModifierKeys::noModifiers,
                           juce::MouseInputSource::defaultPressure, 0.0f, time += 20);

    EXPECT_EQ(pitchGestures.begins, 1);
    EXPECT_EQ(pitchGestures.ends, 1);
    EXPECT_GT(pitchGestures.changes, 1) << "the drag moved the pitch step by step";
    EXPECT_GT(plainValue(window.processor, "pitch"), 0.0f);

    auto& power = in.modules()[3].powerButton;
    desktop.click(desktop.getLocalPoint(&power, power.getLocalBounds().getCentre()).toFloat());
    EXPECT_EQ(freezeGestures.begins, 1);
    EXPECT_EQ(freezeGestures.ends, 1);
    EXPECT_EQ(plainValue(window.processor, "freezeOn"), 1.0f);

    // The listeners are removed before the local counters go out of scope, so no parameter keeps a
    // pointer to them.
    pitch->removeListener(&pitchGestures);
    freeze->removeListener(&freezeGestures);
    // Takes the editor, which belongs to window, out of the headless window before that window is
    // destroyed.
    desktop.removeChildComponent(window.editor.get());
}
