#include "MorthwickProcessor.h"
#include "PresetNames.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// A saved state is about 3 KB. The limit leaves room for states written by other versions and
// keeps a damaged length field from having gigabytes decoded.
constexpr size_t maximumStateTextSize = 16 * 1024 * 1024;

// The root's attributes the program reads.
const char* const programAttribute = "program";
const char* const presetNameAttribute = "presetName";

// The checks of juce::AudioProcessor::getXmlFromBinary, with the text read as untrusted: a
// host project may come from anyone.
std::optional<morthwick::ParameterDocument> unwrapBinaryXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 ||
        juce::ByteOrder::littleEndianInt(data) != binaryXmlMagic)
        return std::nullopt;

    const auto length =
        static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return std::nullopt;

    const auto textSize = size_t(std::min(sizeInBytes - 8, length));
    if (textSize > maximumStateTextSize)
        return std::nullopt;

    // Taken up to the first zero byte, as before: the framework's string copies the bytes and
    // ends there.
    const auto* text = static_cast<const char*>(data) + 8;
    morthwick::UntrustedXmlLimits limits;
    limits.mostBytes = maximumStateTextSize;
    return morthwick::readParameterDocument(juce::String::fromUTF8(text, int(textSize)),
                                            {programAttribute, presetNameAttribute}, limits);
}

// A value the parameter can take: a number at the start of the text (which "0.5x" has and
// "abc" has not), finite and within a float's range.
std::optional<double> usableValue(const std::optional<juce::String>& text)
{
    if (!text)
        return std::nullopt;
    const auto trimmed = text->trimStart();
    auto p = trimmed.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    const bool digitFirst = juce::CharacterFunctions::isDigit(*p);
    const bool pointThenDigit = *p == '.' && juce::CharacterFunctions::isDigit(p[1]);
    if (!digitFirst && !pointThenDigit)
        return std::nullopt;
    const double value = text->getDoubleValue();
    if (!morthwick::isUsableValue(value))
        return std::nullopt;
    return value;
}

// The tree the parameter state is given, in the format it keeps: the root as named in the
// data with the two properties read, then one PARAM child per parameter. A parameter takes the
// value of the first PARAM that names it, as the parameter state would; one whose value cannot
// be used, or that the data does not name, keeps the value it has (the parameter state would
// give either its default), and those the data does not name follow in ID order. Elements of
// any other name, and PARAMs naming no parameter, are left out.
juce::ValueTree restoredTree(const morthwick::ParameterDocument& document,
                             juce::AudioProcessorValueTreeState& parameters,
                             juce::StringArray parameterIDs)
{
    static const juce::Identifier paramType{"PARAM"};
    static const juce::Identifier idProperty{"id"};
    static const juce::Identifier valueProperty{"value"};

    // The name can only be one of the few spellings of the state's type that differ in case.
    juce::ValueTree tree{juce::Identifier(document.rootName)};
    for (const auto& [attribute, text] : document.rootAttributes)
        tree.setProperty(juce::Identifier(attribute), text, nullptr);

    std::set<juce::String> mentioned;
    for (const auto& element : document.parameters)
    {
        if (!element.id)
            continue;
        const auto* current = parameters.getRawParameterValue(*element.id);
        if (current == nullptr || !mentioned.insert(*element.id).second)
            continue;
        const auto value = usableValue(element.value);
        juce::ValueTree child{paramType};
        child.setProperty(idProperty, *element.id, nullptr);
        child.setProperty(valueProperty, value ? *value : double(current->load()), nullptr);
        tree.appendChild(child, nullptr);
    }

    parameterIDs.sort(false);
    for (const auto& id : parameterIDs)
    {
        if (mentioned.count(id) != 0)
            continue;
        juce::ValueTree child{paramType};
        child.setProperty(idProperty, id, nullptr);
        child.setProperty(valueProperty, parameters.getRawParameterValue(id)->load(), nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}
} // namespace

void MorthwickProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameterState.copyState();
    {
        const juce::ScopedLock lock(programLock);
        state.setProperty(programAttribute, currentProgram, nullptr);
        state.setProperty(presetNameAttribute, currentPresetName, nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void MorthwickProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreHostState(data, sizeInBytes);
}

bool MorthwickProcessor::restoreHostState(const void* data, int sizeInBytes)
{
    const auto document = unwrapBinaryXml(data, sizeInBytes);
    if (!document ||
        !document->rootName.equalsIgnoreCase(parameterState.state.getType().toString()))
        return false;

    juce::StringArray parameterIDs;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            parameterIDs.add(ranged->getParameterID());
    auto newState = restoredTree(*document, parameterState, parameterIDs);

    // Read as a number, not with an integer parse that an overlong digit string would overflow.
    // Outside the factory range the number names no program: the host's list has only those.
    const auto* programText = document->rootAttribute(programAttribute);
    const double storedProgram = programText != nullptr ? programText->getDoubleValue() : 0.0;
    const double programNumber = std::isfinite(storedProgram) ? storedProgram : 0.0;
    const int restoredProgram =
        programNumber > -1.0 && programNumber < getNumPrograms() ? int(programNumber) : -1;
    const auto* storedName = document->rootAttribute(presetNameAttribute);
    const auto restoredName = storedName != nullptr
                                  ? morthwick::presetnames::fromOutside(*storedName)
                                  : getProgramName(restoredProgram);
    {
        const juce::ScopedLock lock(programLock);
        currentProgram = std::max(restoredProgram, 0);
        currentPresetName = restoredName;
        currentPresetFile = juce::File();
    }

    parameterState.replaceState(newState);
    ++changeCounter;
    return true;
}
