#pragma once

// Points the user's application-data folder at a fresh temporary home while a test runs, so the
// real preset folder is never read or written. JUCE 7 on Linux takes ~/.config (unless
// ~/.config/user-dirs.dirs names another folder) and does not read $XDG_CONFIG_HOME, so HOME is
// what moves it; XDG_CONFIG_HOME follows for anything else that reads it.

#include "MorthwickProcessor.h"
#include "RawFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

class TemporaryPresetHome
{
public:
    // Call from a fixture's SetUp: it asserts. The name is unique per call, since ctest runs
    // tests in parallel processes.
    void enter(const juce::String& prefix)
    {
        home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile(prefix + juce::Uuid().toString());
        ASSERT_FALSE(home.exists());
        ASSERT_TRUE(home.createDirectory().wasOk());
        remember("HOME", savedHome);
        remember("XDG_CONFIG_HOME", savedConfigHome);
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        folder = home.getChildFile(".config/Thornquill/Morthwick/Presets");
        ASSERT_EQ(MorthwickProcessor::getUserPresetFolder(), folder);
    }

    void leave()
    {
        restore("HOME", savedHome);
        restore("XDG_CONFIG_HOME", savedConfigHome);
        // Tests leave names there that are not UTF-8, which the framework's iterator mishandles.
        morthwick::test::removeTree(home);
    }

    juce::File home;
    juce::File folder;

private:
    static void remember(const char* name, std::optional<std::string>& value)
    {
        if (const char* current = std::getenv(name))
            value = current;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> savedHome;
    std::optional<std::string> savedConfigHome;
};
