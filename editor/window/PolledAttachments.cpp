/*
 * Each attachment owns a PolledParameter that listens to one parameter and calls back into the
 * attachment's show. A change from another thread only sets a flag, and is shown only when the
 * window calls refresh on its tick; a change on the window thread is shown at once. Edits made on
 * a control go back through the gesture helpers. Each attachment sets its ignoreCallbacks flag
 * while it shows a value, so its own listener does not send that value back to the parameter.
 */
#include "window/PolledAttachments.h"

namespace
{
// Every ID the window attaches to is checked against the parameter table when it compiles.
juce::RangedAudioParameter& parameterOf(juce::AudioProcessorValueTreeState& state,
                                        const juce::String& paramID)
{
    auto* parameter = state.getParameter(paramID);
    jassert(parameter != nullptr);
    return *parameter;
}
} // namespace

PolledParameter::PolledParameter(juce::RangedAudioParameter& p, std::function<void(float)> s)
    : parameter(p), show(std::move(s)), windowThread(std::this_thread::get_id())
{
    // The window thread is first taken as the one that builds the attachment, so changes made on
    // that thread before the first refresh are shown at once.
    parameter.addListener(this);
}

PolledParameter::~PolledParameter()
{
    // Waits for a call in progress on another thread: the listener lock is held across it.
    parameter.removeListener(this);
}

void PolledParameter::parameterValueChanged(int, float)
{
    // Compared with the thread the window refreshes on rather than asked of the message
    // manager, whose answer takes a mutex that its own thread takes too.
    if (std::this_thread::get_id() == windowThread.load(std::memory_order_relaxed))
        showCurrentValue();
    else
        changedElsewhere.store(true, std::memory_order_release);
}

void PolledParameter::refresh()
{
    // Stored again on each refresh, so the check in parameterValueChanged follows whichever thread
    // drives the refresh.
    windowThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Cleared before the value is read, so a change that lands in between raises it again.
    if (changedElsewhere.exchange(false, std::memory_order_acq_rel))
        showCurrentValue();
}

void PolledParameter::showCurrentValue()
{
    // With no show callback nothing is shown, and the pending flag is still cleared by refresh.
    if (show != nullptr)
        show(parameter.convertFrom0to1(parameter.getValue()));
}

void PolledParameter::beginGesture()
{
    parameter.beginChangeGesture();
}

void PolledParameter::endGesture()
{
    parameter.endChangeGesture();
}

void PolledParameter::setValueAsPartOfGesture(float plainValue)
{
    const auto normalised = parameter.convertTo0to1(plainValue);
    // The host is not told when the new value maps to the value already held, for example a drag
    // that snaps back to the same step.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost(normalised);
}

void PolledParameter::setValueAsCompleteGesture(float plainValue)
{
    const auto normalised = parameter.convertTo0to1(plainValue);
    // An unchanged value sends no gesture at all, so choosing the selected item again tells the
    // host nothing.
    if (parameter.getValue() == normalised)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}

PolledSliderAttachment::PolledSliderAttachment(juce::AudioProcessorValueTreeState& state,
                                               const juce::String& paramID, juce::Slider& s)
    : slider(s), link(parameterOf(state, paramID), [this](float value) { show(value); })
{
    auto& param = link.parameter;
    // These lambdas hold a reference to the parameter inside link, which lives exactly as long as
    // this attachment and its use of the slider.
    slider.valueFromTextFunction = [&param](const juce::String& text)
    { return double(param.convertFrom0to1(param.getValueForText(text))); };
    slider.textFromValueFunction = [&param](double value)
    { return param.getText(param.convertTo0to1(float(value)), 0); };
    slider.setDoubleClickReturnValue(true, double(param.convertFrom0to1(param.getDefaultValue())));

    // The slider maps and snaps through the parameter's own range, with its skew and interval.
    const auto range = param.getNormalisableRange();
    // Copies the parameter's range with the slider's requested ends, so each conversion keeps the
    // parameter's own mapping functions whatever ends the slider passes in.
    const auto withEnds = [range](double start, double end)
    {
        auto r = range;
        r.start = float(start);
        r.end = float(end);
        return r;
    };
    juce::NormalisableRange<double> sliderRange{
        double(range.start), double(range.end),
        [withEnds](double start, double end, double normalised)
        { return double(withEnds(start, end).convertFrom0to1(float(normalised))); },
        [withEnds](double start, double end, double plain)
        { return double(withEnds(start, end).convertTo0to1(float(plain))); },
        [withEnds](double start, double end, double plain)
        { return double(withEnds(start, end).snapToLegalValue(float(plain))); }};
    // The slider reads these fields directly in its own code, so they must agree with the
    // parameter's range.
    sliderRange.interval = double(range.interval);
    sliderRange.skew = double(range.skew);
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange(sliderRange);

    // Shown before the listener is added, so the first value never goes back to the parameter.
    // valueChanged is then called by hand because setValue skips it when the value has not
    // changed.
    link.showCurrentValue();
    slider.valueChanged();
    slider.addListener(this);
}

PolledSliderAttachment::~PolledSliderAttachment()
{
    slider.removeListener(this);
}

void PolledSliderAttachment::show(float plainValue)
{
    const juce::ScopedValueSetter<bool> ignoring(ignoreCallbacks, true);
    // The synchronous notification reaches sliderValueChanged while ignoreCallbacks is still true,
    // so the shown value is not sent back.
    slider.setValue(double(plainValue), juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged(juce::Slider*)
{
    if (!ignoreCallbacks)
        link.setValueAsPartOfGesture(float(slider.getValue()));
}

PolledComboBoxAttachment::PolledComboBoxAttachment(juce::AudioProcessorValueTreeState& state,
                                                   const juce::String& paramID, juce::ComboBox& c)
    : box(c), link(parameterOf(state, paramID), [this](float value) { show(value); })
{
    link.showCurrentValue();
    box.addListener(this);
}

PolledComboBoxAttachment::~PolledComboBoxAttachment()
{
    box.removeListener(this);
}

void PolledComboBoxAttachment::show(float plainValue)
{
    const auto normalised = link.parameter.convertTo0to1(plainValue);
    // The items are taken to span the range evenly. With 4 items and a plain value of 2 in the
    // range 0 to 3, the normalised value is 2/3 and the index is round(2/3 × 3) = 2.
    const auto index = juce::roundToInt(normalised * float(box.getNumItems() - 1));
    if (index == box.getSelectedItemIndex())
        return;
    const juce::ScopedValueSetter<bool> ignoring(ignoreCallbacks, true);
    box.setSelectedItemIndex(index, juce::sendNotificationSync);
}

void PolledComboBoxAttachment::comboBoxChanged(juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto items = box.getNumItems();
    const auto selected = float(box.getSelectedItemIndex());
    // This is the inverse of show: index 3 of 4 gives 1.0. A box with one item or none gives 0,
    // which avoids dividing by zero.
    const auto normalised = items > 1 ? selected / float(items - 1) : 0.0f;
    link.setValueAsCompleteGesture(link.parameter.convertFrom0to1(normalised));
}

PolledButtonAttachment::PolledButtonAttachment(juce::AudioProcessorValueTreeState& state,
                                               const juce::String& paramID, juce::Button& b)
    : button(b), link(parameterOf(state, paramID), [this](float value) { show(value); })
{
    link.showCurrentValue();
    button.addListener(this);
}

PolledButtonAttachment::~PolledButtonAttachment()
{
    button.removeListener(this);
}

void PolledButtonAttachment::show(float plainValue)
{
    const juce::ScopedValueSetter<bool> ignoring(ignoreCallbacks, true);
    // Plain values of 0.5 and above show as on, which splits a 0 to 1 toggle parameter in two.
    button.setToggleState(plainValue >= 0.5f, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked(juce::Button*)
{
    if (!ignoreCallbacks)
        link.setValueAsCompleteGesture(button.getToggleState() ? 1.0f : 0.0f);
}
