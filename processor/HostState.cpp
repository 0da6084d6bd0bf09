#include "MorthwickProcessor.h"
#include "PresetNames.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// A saved state is about 3 KB. The limit leaves room for states written by other versions and
// keeps a damaged length field from having gigabytes decoded.
constexpr size_t maximumStateTextSize = 16 * 1024 * 1024;

// The checks of juce::AudioProcessor::getXmlFromBinary, with the text parsed as untrusted: a
// host project may come from anyone.
std::unique_ptr<juce::XmlElement> unwrapBinaryXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 ||
        juce::ByteOrder::littleEndianInt(data) != binaryXmlMagic)
        return nullptr;

    const auto length =
        static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return nullptr;

    const auto textSize = size_t(std::min(sizeInBytes - 8, length));
    if (textSize > maximumStateTextSize)
        return nullptr;

    // Taken up to the first zero byte, as before: the framework's string copies the bytes and
    // ends there.
    const auto* text = static_cast<const char*>(data) + 8;
    morthwick::UntrustedXmlLimits limits;
    limits.mostBytes = maximumStateTextSize;
    return morthwick::parseUntrustedXml(juce::String::fromUTF8(text, int(textSize)), limits);
}

// A parameter whose value cannot be used, or that the restored tree does not mention, keeps
// the value it has. Left alone, the parameter state would give either one its default when it
// connects the new tree; the added children follow the others in ID order.
void keepCurrentValuesWhereUnset(juce::ValueTree& tree,
                                 juce::AudioProcessorValueTreeState& parameters,
                                 juce::StringArray parameterIDs)
{
    static const juce::Identifier idProperty{"id"};
    static const juce::Identifier valueProperty{"value"};

    std::set<juce::String> mentioned;
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild(i);
        const auto id = child.getProperty(idProperty).toString();
        const auto* current = parameters.getRawParameterValue(id);

        if (child.hasProperty(valueProperty) &&
            !morthwick::isUsableValue(static_cast<double>(child.getProperty(valueProperty))))
        {
            if (current == nullptr)
            {
                tree.removeChild(i, nullptr);
                continue;
            }
            child.setProperty(valueProperty, current->load(), nullptr);
        }
        else if (child.hasProperty(valueProperty) && current != nullptr)
        {
            // Kept as the number the parameter receives: the parameter state writes a value
            // back only when it differs, so text such as "0.5x" would otherwise be saved again
            // as it came and could read back differently.
            child.setProperty(valueProperty, static_cast<double>(child.getProperty(valueProperty)),
                              nullptr);
        }
        if (current != nullptr)
            mentioned.insert(id);
    }

    parameterIDs.sort(false);
    for (const auto& id : parameterIDs)
    {
        if (mentioned.count(id) != 0)
            continue;
        juce::ValueTree child{"PARAM"};
        child.setProperty(idProperty, id, nullptr);
        child.setProperty(valueProperty, parameters.getRawParameterValue(id)->load(), nullptr);
        tree.appendChild(child, nullptr);
    }
}
} // namespace

void MorthwickProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameterState.copyState();
    {
        const juce::ScopedLock lock(programLock);
        state.setProperty("program", currentProgram, nullptr);
        state.setProperty("presetName", currentPresetName, nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void MorthwickProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = unwrapBinaryXml(data, sizeInBytes);
    if (xml == nullptr ||
        !xml->getTagName().equalsIgnoreCase(parameterState.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml(*xml);
    if (!newState.isValid())
        return;

    juce::StringArray parameterIDs;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            parameterIDs.add(ranged->getParameterID());
    keepCurrentValuesWhereUnset(newState, parameterState, parameterIDs);

    // Read as a number, not with an integer parse that an overlong digit string would overflow.
    // Outside the factory range the number names no program: the host's list has only those.
    const double storedProgram = newState.getProperty("program", 0.0);
    const double programNumber = std::isfinite(storedProgram) ? storedProgram : 0.0;
    const int restoredProgram =
        programNumber > -1.0 && programNumber < getNumPrograms() ? int(programNumber) : -1;
    const auto restoredName =
        newState.hasProperty("presetName")
            ? morthwick::presetnames::fromOutside(newState.getProperty("presetName").toString())
            : getProgramName(restoredProgram);
    {
        const juce::ScopedLock lock(programLock);
        currentProgram = std::max(restoredProgram, 0);
        currentPresetName = restoredName;
    }

    parameterState.replaceState(newState);
    ++changeCounter;
}
