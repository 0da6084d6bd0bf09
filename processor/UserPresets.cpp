#include "MorthwickProcessor.h"
#include "PresetFolder.h"
#include "PresetNames.h"
#include "PresetOrder.h"
#include "UntrustedXml.h"
#include "WholeFileWrite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const char* const presetRootTag = "MorthwickPreset";

// The root's attribute a load reads.
const char* const nameAttribute = "name";

// A real preset is about 4 KB; anything far larger is not one and is not worth reading.
constexpr size_t maximumPresetFileSize = 1024 * 1024;

// Decoded as the framework decodes a file's text: a byte-order mark chooses UTF-16 or UTF-8.
bool readPresetText(const juce::File& file, juce::String& text)
{
    juce::MemoryBlock data;
    if (!morthwick::readUntrustedFile(file, maximumPresetFileSize, data))
        return false;
    text = juce::String::createStringFromData(data.getData(), int(data.getSize()));
    return true;
}

// The framework's own writing takes a short write for success (its stream records no error when
// the system stores fewer bytes than asked) and writes through a temporary file named after the
// target with a suffix, which makes a name near the file system's limit fail although the
// preset's own name fits.
bool writePresetFile(const juce::XmlElement& root, const juce::File& file)
{
    juce::MemoryOutputStream text;
    root.writeTo(text);
    return morthwick::replaceFileWhole(file, text.getData(), text.getDataSize());
}

} // namespace

juce::File MorthwickProcessor::getUserPresetFolder()
{
    const auto applicationData =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);

    // Presets are never put straight into the file system's root; a folder just below it (as
    // with the configuration folder set to /tmp) is as good as any other.
    if (applicationData.getFullPathName().isEmpty() || applicationData.isRoot())
        return {};

    return applicationData.getChildFile("Thornquill")
        .getChildFile("Morthwick")
        .getChildFile("Presets");
}

juce::File MorthwickProcessor::getUserPresetFile(const juce::String& name)
{
    const auto folder = getUserPresetFolder();
    if (folder.getFullPathName().isEmpty())
        return {};

    // Put together as text: a name is never read as a path, so ".." or a leading separator
    // cannot lead out of the folder.
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() +
                      morthwick::presetnames::fileNameFor(name) +
                      morthwick::presetnames::extension);
}

juce::Array<juce::File> MorthwickProcessor::findUserPresets()
{
    const auto folder = getUserPresetFolder();
    if (folder.getFullPathName().isEmpty())
        return {};

    auto files = morthwick::listPresetFolder(folder);
    morthwick::sortPresetFiles(files);
    return files;
}

bool MorthwickProcessor::compareUserPresetFiles(const juce::File& a, const juce::File& b)
{
    return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false) <
           0;
}

bool MorthwickProcessor::saveUserPreset(const juce::String& name)
{
    return saveUserPreset(name, getUserPresetFile(name));
}

bool MorthwickProcessor::saveUserPreset(const juce::String& name, const juce::File& file)
{
    const auto trimmed = morthwick::presetnames::trimmed(name);
    if (!morthwick::presetnames::canBeSaved(trimmed))
        return false;

    // Only an entry directly in the preset folder, as a listing of it gives them, is written.
    const auto folder = getUserPresetFolder();
    if (folder.getFullPathName().isEmpty() || file.getParentDirectory() != folder ||
        !file.getFileName().endsWith(morthwick::presetnames::extension) ||
        !folder.createDirectory().wasOk())
        return false;

    juce::XmlElement root(presetRootTag);
    root.setAttribute(nameAttribute, trimmed);
    root.setAttribute("pluginVersion", JucePlugin_VersionString);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        auto* element = root.createNewChildElement("PARAM");
        element->setAttribute("id", ranged->getParameterID());
        element->setAttribute("value", double(ranged->convertFrom0to1(ranged->getValue())));
    }

    if (!writePresetFile(root, file))
        return false;

    {
        const juce::ScopedLock lock(programLock);
        currentPresetName = trimmed;
        currentPresetFile = file;
    }
    ++changeCounter;
    return true;
}

bool MorthwickProcessor::loadUserPreset(const juce::File& file)
{
    // Preset files are shared between users, so the text is read with a size limit and parsed
    // on its own, never through the file-based parser.
    juce::String text;
    if (!readPresetText(file, text))
        return false;

    const auto document = morthwick::readParameterDocument(text, {nameAttribute});
    if (!document || !document->rootName.equalsIgnoreCase(presetRootTag))
        return false;

    resetParametersNotKeptBy(morthwick::SoundLoad::Preset);

    for (const auto& element : document->parameters)
    {
        const auto id = element.id.value_or(juce::String());
        if (morthwick::isKeptBy(id.toRawUTF8(), morthwick::SoundLoad::Preset))
            continue;
        auto* parameter = parameterState.getParameter(id);
        if (parameter == nullptr)
            continue;

        // Beyond the range, infinities included, a value gives the range's limit; it is clamped
        // before it is narrowed to a float, which a number such as 1e300 would overflow. "nan"
        // has no place in a range and leaves the default.
        const auto value = element.value ? element.value->getDoubleValue() : 0.0;
        if (std::isnan(value))
            continue;
        const auto& range = parameter->getNormalisableRange();
        const auto limited = float(std::clamp(value, double(range.start), double(range.end)));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(limited));
    }

    const auto* storedName = document->rootAttribute(nameAttribute);
    {
        const juce::ScopedLock lock(programLock);
        currentPresetName = morthwick::presetnames::fromOutside(
            storedName != nullptr ? *storedName : file.getFileNameWithoutExtension());
        currentPresetFile = file;
    }
    ++changeCounter;
    return true;
}

juce::File MorthwickProcessor::getCurrentPresetFile() const
{
    const juce::ScopedLock lock(programLock);
    return currentPresetFile;
}
