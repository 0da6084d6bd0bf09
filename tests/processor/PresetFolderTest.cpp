// The preset folder as anyone may have filled it: names that are not UTF-8, links that lead to
// themselves or nowhere. Listing it never hands such a name to the framework; what is listed
// loads or is refused.

#include "HostileFileNames.h"
#include "MorthwickProcessor.h"
#include "ParameterAccess.h"
#include "RawFolder.h"
#include "TemporaryPresetHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include <unistd.h>

using namespace morthwick::test;

namespace
{
std::string presetStoring(const std::string& name, float pitch)
{
    return "<MorthwickPreset name=\"" + name + "\"><PARAM id=\"pitch\" value=\"" +
           std::to_string(pitch) + "\"/></MorthwickPreset>";
}

class PresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(presetHome.enter("morthwick-folder-test-"));
        folder = presetHome.folder;
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override { presetHome.leave(); }

    std::set<std::string> listedNames()
    {
        std::set<std::string> names;
        for (const auto& file : MorthwickProcessor::findUserPresets())
        {
            EXPECT_EQ(file.getParentDirectory(), folder) << file.getFullPathName();
            names.insert(file.getFileName().toStdString());
        }
        return names;
    }

    juce::File folder;
    TemporaryPresetHome presetHome;
};
} // namespace

// Names that are not valid UTF-8 are left out of the list; every other one is listed whole and
// loads. (The framework's own iterator overran its buffer on such a name, which this program
// run under AddressSanitizer reports.)
TEST_F(PresetFolder, NamesThatAreNotUtf8AreLeftOutAndTheRestLoad)
{
    std::set<std::string> expected;
    for (const auto& name : presetFileNamesFromElsewhere())
    {
        const auto stored = name.bytes.substr(0, name.bytes.size() - std::strlen(".morthwick"));
        ASSERT_TRUE(writeRawFile(folder, name.bytes, presetStoring(name.isUtf8 ? stored : "x", 0)))
            << name.what;
        if (name.isUtf8)
            expected.insert(name.bytes);
    }

    EXPECT_EQ(listedNames(), expected);

    // Stepped through as the window does: each listed file loads under the name it stores.
    MorthwickProcessor processor;
    for (const auto& file : MorthwickProcessor::findUserPresets())
    {
        SCOPED_TRACE(file.getFileName());
        setPlainValue(processor, "pitch", 3.0f);
        ASSERT_TRUE(processor.loadUserPreset(file));
        EXPECT_EQ(processor.getCurrentPresetName(), file.getFileNameWithoutExtension());
        EXPECT_EQ(plainValue(processor, "pitch"), 0.0f);
    }

    // Nothing in the folder was touched.
    std::vector<std::string> all;
    for (const auto& name : presetFileNamesFromElsewhere())
        all.push_back(name.bytes);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(rawEntryNames(folder), all);
}

// Links are listed as what they lead to: one that leads to itself or nowhere is listed (the
// window shows it so that it can be deleted) and refused when loaded; one to a folder is not
// listed; one to a preset loads it.
TEST_F(PresetFolder, LinksToThemselvesOrNowhereAreListedAndRefused)
{
    const auto elsewhere = presetHome.home.getChildFile("elsewhere.xml");
    ASSERT_TRUE(elsewhere.replaceWithText(presetStoring("Elsewhere", 5.0f)));
    ASSERT_TRUE(presetHome.home.getChildFile("a folder").createDirectory().wasOk());
    const struct
    {
        const char* name;
        std::string target;
    } links[]{
        {"Loop.morthwick", rawPath(folder, "Loop.morthwick")},
        {"Dangling.morthwick", rawPath(folder, "gone.morthwick")},
        {"Linked.morthwick", elsewhere.getFullPathName().toStdString()},
        {"Folder.morthwick",
         presetHome.home.getChildFile("a folder").getFullPathName().toStdString()},
    };
    for (const auto& link : links)
        ASSERT_EQ(::symlink(link.target.c_str(), rawPath(folder, link.name).c_str()), 0)
            << link.name;

    EXPECT_EQ(listedNames(),
              std::set<std::string>({"Dangling.morthwick", "Linked.morthwick", "Loop.morthwick"}));

    MorthwickProcessor processor;
    setPlainValue(processor, "pitch", 2.0f);
    const Snapshot before(processor);
    for (const char* name : {"Loop.morthwick", "Dangling.morthwick"})
    {
        EXPECT_FALSE(processor.loadUserPreset(folder.getChildFile(name))) << name;
        EXPECT_TRUE(Snapshot(processor) == before) << name;
    }
    ASSERT_TRUE(processor.loadUserPreset(folder.getChildFile("Linked.morthwick")));
    EXPECT_EQ(processor.getCurrentPresetName(), "Elsewhere");
    EXPECT_EQ(plainValue(processor, "pitch"), 5.0f);
}
