#pragma once

// A window opened on a real processor, and the list of its parameter controls with the
// parameter each one is meant to drive, for the window's construction, control and lifetime
// tests.

#include "EditorInspector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#if !JUCE_MODAL_LOOPS_PERMITTED
namespace juce
{
// JUCE's dispatcher of one message of the platform queue; the shared code is built without
// modal loops, so runDispatchLoopUntil is not there to call.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace window_test
{

// Lets timers, posted calls and asynchronous updates run for the given time.
inline void runMessages(int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
#else
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
#endif
}

// The parameter of every knob, in the order the window creates its knobs.
inline const char* const knobParameterIDs[37] = {
    "pitch",         "formant",    "whisper",       "layerPitch", "layerFormant", "layerLevel",
    "growl",         "rasp",       "ringMix",       "ringFreq",   "distDrive",    "cutoff",
    "resonance",     "wobble",     "inputDb",       "mix",        "outputDb",     "legion",
    "legionSpread",  "reverseMix", "reverseLength", "delayMix",   "delayTime",    "delayFeedback",
    "reverbMix",     "reverbSize", "lofi",          "lofiNoise",  "stutterSteps", "stutterDepth",
    "stutterSmooth", "repeatDrop", "tapeTime",      "freezeSize", "freezeMix",    "diveAmount",
    "diveTime",
};

struct WindowUnderTest
{
    MorthwickProcessor processor;
    std::unique_ptr<MorthwickEditor> editor = std::make_unique<MorthwickEditor>(processor);
    EditorInspector inspector{*editor};
};

// One control of the window and the parameter it should be attached to.
struct BoundControl
{
    juce::String paramID;
    juce::Slider* slider = nullptr;
    juce::ComboBox* box = nullptr;
    juce::Button* button = nullptr;

    juce::Component* component() const
    {
        if (slider != nullptr)
            return slider;
        if (box != nullptr)
            return box;
        return button;
    }

    // The control's value in the parameter's plain unit (a choice as its index).
    double value() const
    {
        if (slider != nullptr)
            return slider->getValue();
        if (box != nullptr)
            return box->getSelectedId() - 1;
        return button->getToggleState() ? 1.0 : 0.0;
    }

    // Moves the control to a value other than its current one, as a user would.
    void moveToAnotherValue() const
    {
        if (slider != nullptr)
            slider->setValue(slider->getValue() == slider->getMaximum() ? slider->getMinimum()
                                                                        : slider->getMaximum(),
                             juce::sendNotificationSync);
        else if (box != nullptr)
            box->setSelectedId(box->getSelectedId() == 1 ? 2 : 1, juce::sendNotificationSync);
        else
            button->setToggleState(!button->getToggleState(), juce::sendNotificationSync);
    }
};

inline std::vector<BoundControl> boundControls(EditorInspector& inspector)
{
    std::vector<BoundControl> controls;
    auto& knobs = inspector.knobs();
    for (size_t i = 0; i < knobs.size() && i < 37; ++i)
        controls.push_back({knobParameterIDs[i], &knobs[i]->slider, nullptr, nullptr});

    controls.push_back({"distType", nullptr, &inspector.distTypeBox(), nullptr});
    controls.push_back({"filterType", nullptr, &inspector.filterTypeBox(), nullptr});
    controls.push_back({"delayType", nullptr, &inspector.delayTypeBox(), nullptr});
    controls.push_back({"stutterRate", nullptr, &inspector.stutterRateBox(), nullptr});
    controls.push_back({"repeatLength", nullptr, &inspector.repeatLengthBox(), nullptr});

    const char* const powerIDs[] = {"stutterOn", "repeatOn", "tapeOn", "freezeOn", "diveOn"};
    for (size_t i = 0; i < 5; ++i)
        controls.push_back({powerIDs[i], nullptr, nullptr, &inspector.modules()[i].powerButton});
    controls.push_back({"stutterTails", nullptr, nullptr, &inspector.tailsButton()});
    for (size_t i = 0; i < 16; ++i)
        controls.push_back(
            {"step" + juce::String(int(i)), nullptr, nullptr, &inspector.stepButtons()[i]});
    return controls;
}

inline float plainValue(MorthwickProcessor& processor, const juce::String& id)
{
    return processor.parameterState.getRawParameterValue(id)->load();
}

// Sets a parameter the way a host does: normalised, with notification.
inline void setPlainValue(MorthwickProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterState.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float defaultPlainValue(MorthwickProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameterState.getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

// Every control shows the current value of its parameter.
inline void expectControlsShowParameters(EditorInspector& inspector, const char* when)
{
    for (const auto& control : boundControls(inspector))
    {
        const auto expected = double(plainValue(inspector.processor(), control.paramID));
        const auto tolerance = 1e-4 * juce::jmax(1.0, std::abs(expected));
        EXPECT_NEAR(control.value(), expected, tolerance) << control.paramID << " " << when;
    }
}

} // namespace window_test
