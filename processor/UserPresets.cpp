#include "MorthwickProcessor.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const char* const presetExtension = ".morthwick";
const char* const presetRootTag = "MorthwickPreset";

// A real preset is about 4 KB; anything far larger is not one and is not worth reading.
constexpr juce::int64 maximumPresetFileSize = 1024 * 1024;

// Reads at most the size limit, so a file that grows while being read is still refused.
bool readPresetText(const juce::File& file, juce::String& text)
{
    if (!file.existsAsFile() || file.getSize() > maximumPresetFileSize)
        return false;

    juce::FileInputStream input(file);
    if (!input.openedOk())
        return false;

    juce::MemoryBlock data;
    input.readIntoMemoryBlock(data, maximumPresetFileSize + 1);
    if (juce::int64(data.getSize()) > maximumPresetFileSize)
        return false;

    text = juce::String::createStringFromData(data.getData(), int(data.getSize()));
    return true;
}

using morthwick::isUsableValue;
} // namespace

juce::File MorthwickProcessor::getUserPresetFolder()
{
    const auto applicationData =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);

    // When it can't be found (on Linux, with no home folder JUCE gives "/.config") the names
    // below would hang off the file system's root; no preset folder is better than that.
    if (applicationData.getFullPathName().isEmpty() ||
        applicationData.getParentDirectory().isRoot())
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
                      juce::File::createLegalFileName(name.trim()) + presetExtension);
}

juce::Array<juce::File> MorthwickProcessor::findUserPresets()
{
    const auto folder = getUserPresetFolder();
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return {};

    auto files =
        folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + presetExtension);
    std::sort(files.begin(), files.end(), compareUserPresetFiles);
    return files;
}

bool MorthwickProcessor::compareUserPresetFiles(const juce::File& a, const juce::File& b)
{
    return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false) <
           0;
}

bool MorthwickProcessor::saveUserPreset(const juce::String& name)
{
    const auto trimmed = name.trim();

    // A name of nothing but characters file names may not hold would become a hidden file
    // called only by its extension.
    if (trimmed.isEmpty() || juce::File::createLegalFileName(trimmed).trim().isEmpty())
        return false;

    const auto file = getUserPresetFile(trimmed);
    if (file.getFullPathName().isEmpty() || !file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::XmlElement root(presetRootTag);
    root.setAttribute("name", trimmed);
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

    if (!root.writeTo(file))
        return false;

    {
        const juce::ScopedLock lock(programLock);
        currentPresetName = trimmed;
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

    const auto root = morthwick::parseUntrustedXml(text);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(presetRootTag))
        return false;

    const juce::ScopedLock writing(hostWriteLock);

    resetParametersNotKeptBy(morthwick::SoundLoad::Preset);

    for (auto* element : root->getChildIterator())
    {
        if (!element->getTagName().equalsIgnoreCase("PARAM"))
            continue;
        const auto id = element->getStringAttribute("id");
        if (morthwick::isKeptBy(id.toRawUTF8(), morthwick::SoundLoad::Preset))
            continue;
        auto* parameter = parameterState.getParameter(id);
        if (parameter == nullptr)
            continue;

        // "nan" or "inf" would reach the engine and silence it; the default stays instead.
        const auto value = element->getDoubleAttribute("value");
        if (!isUsableValue(value))
            continue;
        writeForHost(*parameter, parameter->convertTo0to1(float(value)));
    }

    {
        const juce::ScopedLock lock(programLock);
        currentPresetName = root->hasAttribute("name") ? root->getStringAttribute("name")
                                                       : file.getFileNameWithoutExtension();
    }
    ++changeCounter;
    return true;
}
