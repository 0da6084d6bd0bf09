// Keeps a host's later settings from being overwritten by a program's older values.
//
// When a host chooses a program (or anything loads a preset) on a thread that JUCE does not
// count as the plug-in's message thread, which is every call of a Linux host while no editor
// is open (the plug-in then runs a message loop of its own), the VST3 wrapper does not hand the
// new values to the host at once. It queues them, one latest value per parameter, and passes
// the queue to the host as output parameter changes after the next audio cycle; the host
// applies them as changes the plug-in made. Anything the host sets before that cycle reaches
// the plug-in by ways that leave the queue alone: its saved values and state when a project
// reopens (the wrapper mutes notifications made during a state restore), or a control moved
// right after the program. The queued values would then come back over the newer ones.
//
// So each value a program or preset writes off the message thread is marked, and the next
// audio cycle, which runs before the wrapper passes the queue on, queues each marked
// parameter again at the value it holds now. The host still learns every value the program
// set, and whatever it set afterwards stays.

#include "MorthwickProcessor.h"

void MorthwickProcessor::writeForHost(juce::RangedAudioParameter& parameter, float normalisedValue)
{
    const int index = parameter.getParameterIndex();
    if (!juce::MessageManager::existsAndIsCurrentThread() && juce::isPositiveAndBelow(index, 64))
        queuedValues.fetch_or(uint64_t(1) << index);
    parameter.setValueNotifyingHost(normalisedValue);
}

void MorthwickProcessor::resendQueuedValues()
{
    if (queuedValues.load() == 0)
        return;

    // A program still writing on another thread keeps its marks for the next cycle: a value
    // read here before that thread writes it would otherwise be queued over the newer one.
    const juce::ScopedTryLock writing(hostWriteLock);
    if (!writing.isLocked())
        return;

    const auto marked = queuedValues.exchange(0);
    const auto& parameters = getParameters();
    for (int index = 0; index < 64 && index < parameters.size(); ++index)
        if ((marked >> index) & 1)
            parameters[index]->sendValueChangedMessageToListeners(parameters[index]->getValue());
}
