#include "WholeFileWrite.h"

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morthwick
{
namespace
{
juce::String temporaryPathBeside(const juce::File& target)
{
    return target.getParentDirectory().getFullPathName() + juce::File::getSeparatorString() +
           ".saving-" + juce::Uuid().toString() + ".tmp";
}

#if !JUCE_WINDOWS
bool writeEveryByte(int descriptor, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A file-size limit or a full share stores part of what was asked and reports no error.
        if (written < 0 || size_t(written) != size)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// The rename itself reaches the disk with its folder; a failure here changes nothing of what
// the save did, so it is not one of the save.
void syncFolder(const juce::File& folder)
{
    const int descriptor =
        ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}
#endif
} // namespace

bool replaceFileWhole(const juce::File& target, const void* data, size_t size)
{
    const auto temporaryPath = temporaryPathBeside(target);
#if JUCE_WINDOWS
    const juce::File temporaryFile(temporaryPath);
    bool written = false;
    {
        juce::FileOutputStream output(temporaryFile);
        written = output.openedOk() && output.write(data, size);
        output.flush();
        written = written && output.getStatus().wasOk();
    }
    if (written && temporaryFile.getSize() == juce::int64(size) && temporaryFile.moveFileTo(target))
        return true;
    temporaryFile.deleteFile();
    return false;
#else
    const auto* path = temporaryPath.toRawUTF8();
    // A fresh name: nothing that stands there already (a link among them) is opened.
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    bool written = writeEveryByte(descriptor, data, size) && ::fsync(descriptor) == 0;
    // A share may report a failed write only when the file is closed.
    written = ::close(descriptor) == 0 && written;
    if (written && ::rename(path, target.getFullPathName().toRawUTF8()) == 0)
    {
        syncFolder(target.getParentDirectory());
        return true;
    }
    ::unlink(path);
    return false;
#endif
}
} // namespace morthwick
