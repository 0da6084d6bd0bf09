#pragma once

// The links between the window's controls and their parameters. A parameter changed on another
// thread (the host's automation on its audio thread, a program or state load on a host thread)
// only raises a flag here; the window's refresh shows the new value on the message thread. So an
// automated value never posts a message, allocates or waits for the message queue on the audio
// thread, as the framework's attachments do. A change made on the message thread is shown at
// once. What the controls send keeps the framework's gestures: a drag is one begin and end, a
// typed value, a double-click, a choice or a click is a complete gesture of its own.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

class PolledParameter : private juce::AudioProcessorParameter::Listener
{
public:
    // `show` takes the parameter's plain value; it is only ever called on the message thread.
    PolledParameter(juce::RangedAudioParameter& parameter, std::function<void(float)> show);
    ~PolledParameter() override;

    // Shows the parameter's value if it changed on another thread since the last refresh.
    void refresh();
    void showCurrentValue();

    void beginGesture();
    void endGesture();
    void setValueAsPartOfGesture(float plainValue);
    void setValueAsCompleteGesture(float plainValue);

    juce::RangedAudioParameter& parameter;

private:
    // Called on whichever thread changed the value, with the parameter's listener lock held: off
    // the message thread it does nothing but store a flag.
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool) override {}

    std::function<void(float)> show;
    std::atomic<bool> changedElsewhere{false};
    // The thread the window was made on and refreshes on: the message thread.
    std::atomic<std::thread::id> windowThread;

    JUCE_DECLARE_NON_COPYABLE(PolledParameter)
};

class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& paramID,
                           juce::Slider& slider);
    ~PolledSliderAttachment() override;

    void refresh() { link.refresh(); }

private:
    void show(float plainValue);
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded(juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    PolledParameter link;
    bool ignoreCallbacks = false;
};

class PolledComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    PolledComboBoxAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& paramID,
                             juce::ComboBox& box);
    ~PolledComboBoxAttachment() override;

    void refresh() { link.refresh(); }

private:
    void show(float plainValue);
    void comboBoxChanged(juce::ComboBox*) override;

    juce::ComboBox& box;
    PolledParameter link;
    bool ignoreCallbacks = false;
};

class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& paramID,
                           juce::Button& button);
    ~PolledButtonAttachment() override;

    void refresh() { link.refresh(); }

private:
    void show(float plainValue);
    void buttonClicked(juce::Button*) override;

    juce::Button& button;
    PolledParameter link;
    bool ignoreCallbacks = false;
};
