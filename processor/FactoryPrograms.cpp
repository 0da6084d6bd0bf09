/*
 * Holds the built-in programs and answers the host's program calls from them. getFactoryPrograms
 * builds the list once, on its first call, and every other method indexes that list.
 * setCurrentProgram records the index and name under programLock. It then resets every ranged
 * parameter except inputDb and the performance parameters to its default and applies the program's
 * pairs, each snapped into its parameter's range and sent to the host. Afterwards the voice-chain
 * settings depend only on the chosen program, and changeCounter is bumped once per accepted
 * change.
 */
#include "FactoryPrograms.h"

#include "MorthwickProcessor.h"

// The function-local static is built on the first call, with its initialisation made thread-safe
// by the language, and it lasts until the program ends, so the returned reference stays valid.
// Index 0, "Init (Clean)", has an empty list, so after the reset in setCurrentProgram it leaves
// every voice parameter at its default.
const std::vector<FactoryProgram>& getFactoryPrograms()
{
    // Values are plain (a choice as its index); anything a program leaves out stays at its default.
    static const std::vector<FactoryProgram> programs{
        {"Init (Clean)", {}},
        {"Demon",
         {{"outputDb", -5.5f},
          {"pitch", -12.0f},
          {"formant", -5.0f},
          {"layerPitch", -19.0f},
          {"layerFormant", -7.0f},
          {"layerLevel", 0.45f},
          {"growl", 0.6f},
          {"rasp", 0.3f},
          {"distType", 4.0f},
          {"distDrive", 0.45f},
          {"filterType", 1.0f},
          {"cutoff", 7000.0f},
          {"resonance", 0.1f},
          {"legion", 0.15f},
          {"legionSpread", 0.3f},
          {"reverbMix", 0.18f},
          {"reverbSize", 0.45f}}},
        {"Tibbet's Playhouse",
         {{"outputDb", 0.0f},
          {"pitch", 11.0f},
          {"formant", 6.5f},
          {"layerPitch", 22.0f},
          {"layerFormant", 8.0f},
          {"layerLevel", 0.12f},
          {"wobble", 0.2f},
          {"reverseMix", 0.12f},
          {"reverseLength", 0.5f},
          {"distType", 4.0f},
          {"distDrive", 0.2f},
          {"delayType", 3.0f},
          {"delayMix", 0.14f},
          {"delayTime", 380.0f},
          {"delayFeedback", 0.3f},
          {"reverbMix", 0.22f},
          {"reverbSize", 0.4f},
          {"lofi", 0.35f},
          {"lofiNoise", 0.15f}}},
        {"The Haunting", {{"outputDb", 3.0f},       {"pitch", -2.0f},
                          {"formant", -1.0f},       {"whisper", 0.35f},
                          {"layerPitch", 12.0f},    {"layerFormant", 3.0f},
                          {"layerLevel", 0.2f},     {"filterType", 1.0f},
                          {"cutoff", 6500.0f},      {"resonance", 0.15f},
                          {"wobble", 0.3f},         {"reverseMix", 0.25f},
                          {"reverseLength", 0.8f},  {"delayType", 3.0f},
                          {"delayMix", 0.2f},       {"delayTime", 600.0f},
                          {"delayFeedback", 0.45f}, {"reverbMix", 0.4f},
                          {"reverbSize", 0.85f},    {"mix", 0.8f}}},
        {"Morthwick",
         {{"outputDb", 0.0f},
          {"pitch", -7.0f},
          {"formant", -3.0f},
          {"layerPitch", 5.0f},
          {"layerFormant", 2.0f},
          {"layerLevel", 0.4f},
          {"growl", 0.3f},
          {"rasp", 0.25f},
          {"ringMix", 0.1f},
          {"ringFreq", 47.0f},
          {"distType", 4.0f},
          {"distDrive", 0.4f},
          {"wobble", 0.15f},
          {"reverbMix", 0.2f}}},
        {"Legion",
         {{"outputDb", -1.5f},
          {"pitch", -5.0f},
          {"formant", -2.0f},
          {"layerPitch", -12.0f},
          {"layerFormant", -4.0f},
          {"layerLevel", 0.5f},
          {"legion", 0.9f},
          {"legionSpread", 0.7f},
          {"growl", 0.2f},
          {"distType", 4.0f},
          {"distDrive", 0.3f},
          {"reverbMix", 0.3f},
          {"reverbSize", 0.6f},
          {"mix", 0.9f}}},
        {"Hellhound",
         {{"outputDb", -5.0f},
          {"pitch", -14.0f},
          {"formant", -7.0f},
          {"growl", 0.9f},
          {"rasp", 0.5f},
          {"distType", 1.0f},
          {"distDrive", 0.3f},
          {"filterType", 1.0f},
          {"cutoff", 4000.0f},
          {"resonance", 0.2f},
          {"reverbMix", 0.15f},
          {"reverbSize", 0.4f},
          {"mix", 0.85f}}},
        {"The Entity",
         {{"outputDb", 2.0f},
          {"pitch", -6.0f},
          {"formant", 3.0f},
          {"ringMix", 0.28f},
          {"ringFreq", 31.0f},
          {"distType", 2.0f},
          {"distDrive", 0.25f},
          {"legion", 0.3f},
          {"legionSpread", 0.2f},
          {"delayType", 0.0f},
          {"delayMix", 0.18f},
          {"delayTime", 180.0f},
          {"delayFeedback", 0.45f},
          {"reverbMix", 0.2f},
          {"mix", 0.9f}}},
        {"Static From Beyond",
         {{"outputDb", 0.0f},
          {"pitch", -3.0f},
          {"formant", -1.0f},
          {"distType", 3.0f},
          {"distDrive", 0.45f},
          {"wobble", 0.35f},
          {"lofi", 0.3f},
          {"lofiNoise", 0.35f},
          {"delayType", 3.0f},
          {"delayMix", 0.2f},
          {"delayTime", 300.0f},
          {"delayFeedback", 0.35f},
          {"reverbMix", 0.25f},
          {"mix", 0.9f}}},
        {"Old Witch",
         {{"outputDb", -2.5f},
          {"pitch", 4.0f},
          {"formant", 1.0f},
          {"rasp", 0.65f},
          {"wobble", 0.25f},
          {"legion", 0.15f},
          {"legionSpread", 0.6f},
          {"distType", 4.0f},
          {"distDrive", 0.3f},
          {"delayType", 2.0f},
          {"delayMix", 0.12f},
          {"delayTime", 260.0f},
          {"delayFeedback", 0.3f},
          {"reverbMix", 0.25f},
          {"reverbSize", 0.5f}}},
        {"Siren of the Dead",
         {{"outputDb", 2.5f},
          {"pitch", 12.0f},
          {"formant", 4.0f},
          {"whisper", 0.15f},
          {"layerPitch", 7.0f},
          {"layerFormant", 4.0f},
          {"layerLevel", 0.35f},
          {"wobble", 0.45f},
          {"reverseMix", 0.2f},
          {"delayType", 3.0f},
          {"delayMix", 0.2f},
          {"delayTime", 520.0f},
          {"delayFeedback", 0.5f},
          {"reverbMix", 0.5f},
          {"reverbSize", 0.9f},
          {"mix", 0.75f}}},
        {"Ventriloquist Dummy",
         {{"outputDb", 6.5f},
          {"pitch", 4.0f},
          {"formant", 9.0f},
          {"filterType", 2.0f},
          {"cutoff", 1700.0f},
          {"resonance", 0.25f},
          {"distType", 4.0f},
          {"distDrive", 0.25f},
          {"wobble", 0.1f},
          {"delayType", 0.0f},
          {"delayMix", 0.12f},
          {"delayTime", 90.0f},
          {"delayFeedback", 0.1f},
          {"reverbMix", 0.1f},
          {"reverbSize", 0.2f}}},
        {"Behind You",
         {{"outputDb", -8.0f},
          {"whisper", 0.85f},
          {"formant", 1.0f},
          {"distType", 4.0f},
          {"distDrive", 0.3f},
          {"filterType", 3.0f},
          {"cutoff", 250.0f},
          {"resonance", 0.1f},
          {"legion", 0.2f},
          {"legionSpread", 0.3f},
          {"reverbMix", 0.08f},
          {"reverbSize", 0.2f}}},
        {"The Drowned",
         {{"outputDb", 1.0f},
          {"pitch", -2.0f},
          {"formant", -2.0f},
          {"filterType", 1.0f},
          {"cutoff", 900.0f},
          {"resonance", 0.55f},
          {"wobble", 0.7f},
          {"legion", 0.25f},
          {"legionSpread", 0.6f},
          {"delayType", 2.0f},
          {"delayMix", 0.2f},
          {"delayTime", 240.0f},
          {"delayFeedback", 0.45f},
          {"reverbMix", 0.35f},
          {"reverbSize", 0.7f},
          {"lofi", 0.1f}}},
        {"Found Footage",
         {{"outputDb", -3.5f},
          {"pitch", -1.0f},
          {"formant", -0.5f},
          {"lofi", 0.75f},
          {"lofiNoise", 0.45f},
          {"distType", 4.0f},
          {"distDrive", 0.35f},
          {"wobble", 0.2f},
          {"delayType", 3.0f},
          {"delayMix", 0.1f},
          {"delayTime", 310.0f},
          {"delayFeedback", 0.25f},
          {"reverbMix", 0.12f},
          {"reverbSize", 0.35f}}},
        {"Cult Chant",
         {{"outputDb", -1.0f},
          {"pitch", -5.0f},
          {"formant", -2.5f},
          {"layerPitch", -12.0f},
          {"layerFormant", -5.0f},
          {"layerLevel", 0.45f},
          {"legion", 1.0f},
          {"legionSpread", 0.5f},
          {"distType", 4.0f},
          {"distDrive", 0.25f},
          {"delayType", 2.0f},
          {"delayMix", 0.2f},
          {"delayTime", 500.0f},
          {"delayFeedback", 0.35f},
          {"reverbMix", 0.4f},
          {"reverbSize", 0.85f},
          {"mix", 0.75f}}},
        {"Wendigo",
         {{"outputDb", -4.0f},
          {"pitch", -3.0f},
          {"formant", 4.0f},
          {"rasp", 0.45f},
          {"wobble", 0.3f},
          {"layerPitch", 12.0f},
          {"layerFormant", 6.0f},
          {"layerLevel", 0.2f},
          {"distType", 0.0f},
          {"distDrive", 0.3f},
          {"delayType", 3.0f},
          {"delayMix", 0.15f},
          {"delayTime", 430.0f},
          {"delayFeedback", 0.35f},
          {"reverbMix", 0.3f},
          {"reverbSize", 0.7f}}},
    };
    return programs;
}

int MorthwickProcessor::getNumPrograms()
{
    // The count comes from the list itself, so a new entry there is at once a program the host can
    // select.
    return int(getFactoryPrograms().size());
}

int MorthwickProcessor::getCurrentProgram()
{
    // programLock also guards currentPresetName. Taking it here means this read never falls
    // between setCurrentProgram's two paired writes.
    const juce::ScopedLock lock(programLock);
    return currentProgram;
}

void MorthwickProcessor::setCurrentProgram(int index)
{
    // An index outside 0 to the count minus one, negatives included, is ignored and leaves index,
    // name, parameters and changeCounter as they were.
    if (!juce::isPositiveAndBelow(index, getNumPrograms()))
        return;

    // Bound by reference into the static list, so the values are not copied.
    const auto& program = getFactoryPrograms()[size_t(index)];
    {
        // The lock covers only these two fields. The parameter updates below run without it, so
        // the host and listener callbacks of setValueNotifyingHost never run with programLock
        // held.
        const juce::ScopedLock lock(programLock);
        currentProgram = index;
        currentPresetName = program.name;
    }

    {
        // The input gain and the performance setup belong to the moment, not to the sound, so a
        // program change keeps them.
        for (auto* parameter : getParameters())
        {
            // Parameters that are not ranged have no ID or default to use here and are skipped.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            if (ranged == nullptr)
                continue;
            const auto id = ranged->getParameterID();
            if (id == "inputDb" || isPerformanceParameter(id))
                continue;
            // The reset runs first so that a parameter the program leaves out falls back to its
            // default instead of keeping the previous program's value. For example, going from
            // "Demon" to "Morthwick" returns filterType and cutoff to their defaults. A parameter
            // the program does set is notified twice, once here and once below.
            ranged->setValueNotifyingHost(ranged->getDefaultValue());
        }

        for (const auto& pair : program.values)
        {
            // An ID in the list that names no parameter is skipped, so a misspelt entry does
            // nothing and raises no error.
            auto* parameter = parameterState.getParameter(pair.paramID);
            if (parameter == nullptr)
                continue;
            const auto& range = parameter->getNormalisableRange();
            // Program values are plain, and the host call takes a normalised value.
            // snapToLegalValue first clamps a value beyond the range to its nearer end and snaps a
            // choice index to a legal step; convertTo0to1 then maps the result into 0 to 1.
            parameter->setValueNotifyingHost(
                range.convertTo0to1(range.snapToLegalValue(pair.value)));
        }
    }

    // Bumped only after every parameter has been set, and only when the index was accepted.
    ++changeCounter;
}

// An out-of-range index gives an empty name. restoreHostState relies on this when no stored
// program is usable and it passes -1.
const juce::String MorthwickProcessor::getProgramName(int index)
{
    if (juce::isPositiveAndBelow(index, getNumPrograms()))
        return getFactoryPrograms()[size_t(index)].name;
    return {};
}
