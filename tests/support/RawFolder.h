#pragma once

// A folder as the file system has it, for tests that put names there which are not UTF-8: the
// framework's file classes take such a name as text it is not (and its folder iterator once
// overran a buffer on one), so these use the POSIX calls on the bytes.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace morthwick::test
{
// The name of every entry directly inside the folder, as bytes, sorted.
inline std::vector<std::string> rawEntryNames(const juce::File& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        while (const dirent* entry = ::readdir(directory))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string rawPath(const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

// Writes a file whose name is the given bytes.
inline bool writeRawFile(const juce::File& folder, const std::string& name,
                         const std::string& content)
{
    const int descriptor =
        ::open(rawPath(folder, name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written =
        ::write(descriptor, content.data(), content.size()) == ssize_t(content.size());
    return ::close(descriptor) == 0 && written;
}

// Removes the folder and everything in it, links themselves and not what they lead to.
inline void removeTree(const juce::File& folder)
{
    ::nftw(
        folder.getFullPathName().toRawUTF8(),
        [](const char* path, const struct stat*, int type, struct FTW*)
        {
            if (type == FTW_DP)
                ::rmdir(path);
            else
                ::unlink(path);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}
} // namespace morthwick::test
