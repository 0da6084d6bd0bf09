#pragma once

// Inside a TemporaryPresetHome, sets the user's configuration folder (XDG_CONFIG_HOME, which
// JUCE 7 reads from ~/.config/user-dirs.dirs) to a folder directly under the root, as a user
// may. /tmp is shared by every test process, so the tests that use it take turns (a lock file),
// save only under names made unique per test, and remove what they made and nothing else.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class ConfigFolderUnderRoot
{
public:
    // Leaves on the way out of a test that stopped early, too.
    ~ConfigFolderUnderRoot() { leave(); }

    // home: the temporary home already entered. A folder other than /tmp is only pointed at,
    // never written to.
    void enter(const juce::File& home, const juce::File& configFolder)
    {
        lockDescriptor = ::open("/tmp/morthwick-config-under-root.lock", O_CREAT | O_RDWR, 0666);
        ASSERT_GE(lockDescriptor, 0);
        ASSERT_EQ(::flock(lockDescriptor, LOCK_EX), 0);

        ASSERT_TRUE(home.getChildFile(".config").createDirectory().wasOk());
        ASSERT_TRUE(
            home.getChildFile(".config/user-dirs.dirs")
                .replaceWithText("XDG_CONFIG_HOME=\"" + configFolder.getFullPathName() + "\"\n"));
        setenv("XDG_CONFIG_HOME", configFolder.getFullPathName().toRawUTF8(), 1);

        company = configFolder.getChildFile("Thornquill");
        madeCompanyFolder = !company.exists();
        tag = juce::Uuid().toString();
    }

    void leave()
    {
        if (lockDescriptor < 0)
            return;
        if (madeCompanyFolder)
            company.deleteRecursively();
        else
            for (const auto& file :
                 company.findChildFiles(juce::File::findFiles, true, "*" + tag + "*"))
                file.deleteFile();
        if (lockDescriptor >= 0)
            ::close(lockDescriptor);
        lockDescriptor = -1;
    }

    // A preset name no other test uses; leave() removes its file.
    juce::String uniqueName(const juce::String& prefix) const { return prefix + " " + tag; }

private:
    juce::File company;
    bool madeCompanyFolder = false;
    juce::String tag;
    int lockDescriptor = -1;
};
