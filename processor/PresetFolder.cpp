#include "PresetFolder.h"
#include "PresetNames.h"

#include <cstring>

#if !JUCE_WINDOWS
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morthwick
{
namespace
{
#if !JUCE_WINDOWS
bool isContinuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// short. Only such a name comes back as the same bytes from the framework's strings.
bool isValidUtf8(const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        unsigned char lowest = 0x80, highest = 0xbf; // the range of the byte after the lead
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            if (lead == 0xe0)
                lowest = 0xa0;
            else if (lead == 0xed)
                highest = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            if (lead == 0xf0)
                lowest = 0x90;
            else if (lead == 0xf4)
                highest = 0x8f;
        }
        else
            return false;

        if (length > size - i)
            return false;
        if (length > 1 && (bytes[i + 1] < lowest || bytes[i + 1] > highest))
            return false;
        for (size_t k = 2; k < length; ++k)
            if (!isContinuation(bytes[i + k]))
                return false;
        i += length;
    }
    return true;
}
#endif
} // namespace

juce::Array<juce::File> listPresetFolder(const juce::File& folder)
{
#if JUCE_WINDOWS
    // Names there are UTF-16, which the framework's strings hold whole.
    if (!folder.isDirectory())
        return {};
    return folder.findChildFiles(juce::File::findFiles, false,
                                 juce::String("*") + presetnames::extension);
#else
    const auto folderPath = folder.getFullPathName();
    DIR* directory = ::opendir(folderPath.toRawUTF8());
    if (directory == nullptr)
        return {};
    struct Closer
    {
        DIR* directory;
        ~Closer() { ::closedir(directory); }
    } closer{directory};

    const auto extensionLength = std::strlen(presetnames::extension);
    const auto prefix = folderPath.endsWithChar('/') ? folderPath : folderPath + "/";
    juce::Array<juce::File> files;
    while (const dirent* entry = ::readdir(directory))
    {
        const char* name = entry->d_name;
        const auto length = std::strlen(name);
        if (length < extensionLength ||
            std::memcmp(name + length - extensionLength, presetnames::extension, extensionLength) !=
                0 ||
            !isValidUtf8(name, length))
            continue;

        // The type the folder records spares a look at each entry; a link, or an entry of a
        // file system that records none, is looked at through to what it leads to.
        if (entry->d_type == DT_DIR)
            continue;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat target = {};
            if (::fstatat(::dirfd(directory), name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                continue;
        }

        // Put together as text, as a name is never read as a path; the folder's path is the
        // framework's own and a name holds no separator, so the whole needs no tidying (which
        // would cost more than the rest of the listing).
        files.add(juce::File::createFileWithoutCheckingPath(
            prefix + juce::String::fromUTF8(name, int(length))));
    }
    return files;
#endif
}

bool presetEntryExists(const juce::File& entry)
{
#if JUCE_WINDOWS
    return entry.exists();
#else
    struct stat itself = {};
    const auto path = entry.getFullPathName();
    return path.isNotEmpty() && ::lstat(path.toRawUTF8(), &itself) == 0;
#endif
}

bool removePresetEntry(const juce::File& entry)
{
#if JUCE_WINDOWS
    return entry.existsAsFile() && entry.deleteFile() && !entry.exists();
#else
    // A folder is never unlinked: the call refuses one.
    const auto path = entry.getFullPathName();
    if (path.isEmpty() || ::unlink(path.toRawUTF8()) != 0)
        return false;
    struct stat itself = {};
    return ::lstat(path.toRawUTF8(), &itself) != 0 && errno == ENOENT;
#endif
}
} // namespace morthwick
