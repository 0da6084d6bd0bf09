// The preset box: its entries and ids, which entry it selects, stepping with "<" and ">", and how
// it follows loads made from it and elsewhere.

#include "HostileDocuments.h"
#include "HostileFileNames.h"
#include "LiveEditorSupport.h"
#include "RawFolder.h"
#include "Watchdog.h"
#include "WindowUnderTest.h"

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace live;

namespace
{
constexpr int factoryCount = 17;

// The whole menu of the box, one line per entry: "# heading", "---", "id text" (" (off)" when
// disabled).
juce::StringArray describeMenu(juce::ComboBox& box)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.add("# " + item.text);
        else if (item.isSeparator)
            lines.add("---");
        else
            lines.add(juce::String(item.itemID) + " " + item.text +
                      (item.isEnabled ? "" : " (off)"));
    }
    return lines;
}

class PresetBar : public LiveEditorTest
{
protected:
    void SetUp() override
    {
        LiveEditorTest::SetUp();
        for (int i = 0; i < factoryCount; ++i)
            factoryNames.add(processor->getProgramName(i));
    }

    juce::StringArray expectedMenu(const juce::StringArray& userNames)
    {
        juce::StringArray lines{"# Factory"};
        for (int i = 0; i < factoryCount; ++i)
            lines.add(juce::String(i + 1) + " " + factoryNames[i]);
        lines.add("---");
        lines.add("# User Presets");
        if (userNames.isEmpty())
            lines.add("999 (none saved yet) (off)");
        for (int i = 0; i < userNames.size(); ++i)
            lines.add(juce::String(1001 + i) + " " + userNames[i]);
        return lines;
    }

    // Presses "<" or ">" the way a click does.
    void press(juce::TextButton& button)
    {
        ASSERT_TRUE(button.onClick != nullptr) << button.getButtonText() << " is not wired";
        button.onClick();
    }

    void choose(int id) { ui().presetBox().setSelectedId(id, juce::sendNotificationSync); }

    int selectedId() { return ui().presetBox().getSelectedId(); }

    juce::StringArray factoryNames;
};
} // namespace

TEST_F(PresetBar, WithoutUserPresetsListsTheFactoryProgramsAndAPlaceholder)
{
    auto bar = open();
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({}));
    EXPECT_TRUE(bar.userPresetFiles().isEmpty());
    EXPECT_EQ(selectedId(), 1);
    EXPECT_FALSE(bar.deletePresetButton().isEnabled());
    EXPECT_EQ(bar.lastChangeCount(), processor->changeCounter.load());
}

TEST_F(PresetBar, StepsWrapAroundTheFactoryProgramsOnly)
{
    auto bar = open();
    const int counter = processor->changeCounter.load();
    choose(17);
    press(bar.nextPresetButton());
    EXPECT_EQ(selectedId(), 1);
    press(bar.prevPresetButton());
    EXPECT_EQ(selectedId(), 17);
    press(bar.prevPresetButton());
    EXPECT_EQ(selectedId(), 16);
    // The placeholder is never stepped to.
    for (int i = 0; i < 40; ++i)
    {
        press(bar.nextPresetButton());
        EXPECT_TRUE(selectedId() >= 1 && selectedId() <= 17) << selectedId();
    }
    // One choice and 43 steps, each loading once.
    EXPECT_EQ(processor->changeCounter.load(), counter + 1 + 43);
}

TEST_F(PresetBar, StepsRunThroughFactoryThenUserPresets)
{
    for (const auto* name : {"b10", "b9", "B1", "a"})
        savePreset(name);
    auto bar = open();
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({"a", "B1", "b9", "b10"}));

    choose(17);
    press(bar.nextPresetButton());
    EXPECT_EQ(selectedId(), 1001);
    EXPECT_EQ(processor->getCurrentPresetName(), "a");
    choose(1004);
    press(bar.nextPresetButton());
    EXPECT_EQ(selectedId(), 1);
    press(bar.prevPresetButton());
    EXPECT_EQ(selectedId(), 1004);
    EXPECT_EQ(processor->getCurrentPresetName(), "b10");
}

TEST_F(PresetBar, StepFromNothingSelected)
{
    savePreset("Mine");
    auto bar = open();

    bar.presetBox().setSelectedId(0, juce::dontSendNotification);
    press(bar.nextPresetButton());
    EXPECT_EQ(selectedId(), 2);

    bar.presetBox().setSelectedId(0, juce::dontSendNotification);
    press(bar.prevPresetButton());
    EXPECT_EQ(selectedId(), 1001);
}

TEST_F(PresetBar, EachStepLoadsExactlyOnceAndARefreshNever)
{
    savePreset("Mine");
    auto bar = open();
    setPlainValue(*processor, "pitch", 5.0f);

    int counter = processor->changeCounter.load();
    bar.refreshPresetList();
    bar.refreshPresetList();
    EXPECT_EQ(processor->changeCounter.load(), counter);
    EXPECT_EQ(plainValue(*processor, "pitch"), 5.0f);

    choose(17);
    ASSERT_EQ(processor->changeCounter.load(), counter + 1);
    counter = processor->changeCounter.load();

    press(bar.nextPresetButton()); // to the user preset
    EXPECT_EQ(processor->changeCounter.load(), counter + 1);
    EXPECT_EQ(processor->getCurrentPresetName(), "Mine");
    press(bar.nextPresetButton()); // to the first factory program
    EXPECT_EQ(processor->changeCounter.load(), counter + 2);
    EXPECT_EQ(processor->getCurrentPresetName(), factoryNames[0]);
    press(bar.prevPresetButton());
    EXPECT_EQ(processor->changeCounter.load(), counter + 3);
}

TEST_F(PresetBar, ChoosingAFactoryProgramSelectsItAndDisablesDeleteWithinOneTick)
{
    savePreset("Mine");
    auto bar = open();
    ASSERT_EQ(selectedId(), 1001);
    ASSERT_TRUE(bar.deletePresetButton().isEnabled());

    choose(5);
    EXPECT_EQ(processor->getCurrentPresetName(), factoryNames[4]);
    bar.tick();
    EXPECT_EQ(selectedId(), 5);
    EXPECT_FALSE(bar.deletePresetButton().isEnabled());
    EXPECT_EQ(bar.lastChangeCount(), processor->changeCounter.load());

    // And back to the user preset: selected, DELETE enabled.
    choose(1001);
    bar.tick();
    EXPECT_EQ(selectedId(), 1001);
    EXPECT_TRUE(bar.deletePresetButton().isEnabled());
}

TEST_F(PresetBar, FollowsAProgramChosenByTheHost)
{
    auto bar = open();
    processor->setCurrentProgram(9);
    EXPECT_EQ(selectedId(), 1);
    bar.tick();
    EXPECT_EQ(selectedId(), 10);

    // A tick with nothing changed leaves a selection the user moved alone.
    bar.presetBox().setSelectedId(3, juce::dontSendNotification);
    bar.tick();
    EXPECT_EQ(selectedId(), 3);
}

TEST_F(PresetBar, UserFileNamedLikeTheCurrentFactoryProgramIsSelectedFirst)
{
    // Saved by the processor directly: the window would refuse the name.
    savePreset(factoryNames[1]);
    processor->setCurrentProgram(1);
    auto bar = open();
    EXPECT_EQ(selectedId(), 1001);
    EXPECT_TRUE(bar.deletePresetButton().isEnabled());
}

// The loaded file stays selected, under the name it stores, and DELETE offers that file.
TEST_F(PresetBar, RenamedPresetFileStaysSelectedUnderItsStoredName)
{
    const auto file = savePreset("Night");
    ASSERT_TRUE(file.moveFileTo(folder.getChildFile("Day.morthwick")));
    processor->setCurrentProgram(0);
    auto bar = open();

    choose(1001);
    EXPECT_EQ(processor->getCurrentPresetName(), "Night");
    bar.tick();
    EXPECT_EQ(selectedId(), 1001);
    EXPECT_EQ(bar.presetBox().getText(), "Night");
    EXPECT_TRUE(bar.deletePresetButton().isEnabled());
    bar.confirmDeletePreset();
    EXPECT_TRUE(showsDialog(bar, {"DELETE PRESET?",
                                  "Delete \"Day\"? This can't be undone.",
                                  false,
                                  {},
                                  {"Delete", "Cancel"}}));
}

TEST_F(PresetBar, NameMatchingNothingShowsAsTextAfterItsFileHasGone)
{
    const auto file = savePreset("Gone Soon");
    auto bar = open();
    ASSERT_EQ(selectedId(), 1001);
    ASSERT_TRUE(file.deleteFile());

    bar.refreshPresetList();
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({}));
    EXPECT_EQ(selectedId(), 0);
    EXPECT_EQ(bar.presetBox().getText(), "Gone Soon");
    EXPECT_FALSE(bar.deletePresetButton().isEnabled());
}

TEST_F(PresetBar, OnlyMorthwickFilesDirectlyInTheFolderAreListed)
{
    savePreset("Kept");
    writeFile("notes.txt", "not a preset");
    ASSERT_TRUE(folder.getChildFile("Folder.morthwick").createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("sub/Deep.morthwick").replaceWithText("<x/>"));
    auto bar = open();
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({"Kept"}));
}

TEST_F(PresetBar, DamagedFileShowsTheLoadMessageAndChangesNoParameter)
{
    writeFile("Broken.morthwick", "<MorthwickPreset name=\"Broken\"><PARAM id=\"pitch\" value=");
    auto bar = open();
    setPlainValue(*processor, "pitch", 7.0f);
    const auto before = allPlainValues(*processor);
    const auto name = processor->getCurrentPresetName();
    const int counter = processor->changeCounter.load();

    choose(1001);
    EXPECT_TRUE(showsDialog(
        bar, messageDialog("Couldn't load preset", "That preset file is missing or damaged.")));
    EXPECT_EQ(allPlainValues(*processor), before);
    EXPECT_EQ(processor->getCurrentPresetName(), name);
    EXPECT_EQ(processor->changeCounter.load(), counter);

    // The damaged file is still there, so it stays listed, selected, and can be deleted.
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({"Broken"}));
    EXPECT_EQ(selectedId(), 1001);
    EXPECT_TRUE(bar.deletePresetButton().isEnabled());

    answer(0);
    EXPECT_EQ(bar.activeDialog(), nullptr);
}

TEST_F(PresetBar, VanishedFileShowsTheLoadMessageAndLeavesTheList)
{
    const auto file = savePreset("Vanishing");
    processor->setCurrentProgram(3);
    auto bar = open();
    ASSERT_TRUE(file.deleteFile());

    choose(1001);
    EXPECT_TRUE(showsDialog(
        bar, messageDialog("Couldn't load preset", "That preset file is missing or damaged.")));
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({}));
    EXPECT_EQ(selectedId(), 4);
    EXPECT_EQ(processor->getCurrentPresetName(), factoryNames[3]);
}

TEST_F(PresetBar, FolderThatIsAFileListsNoUserPresets)
{
    ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(folder.replaceWithText("in the way"));
    auto bar = open();
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({}));
}

// "<" and ">" step past a damaged preset, and DELETE removes it: the selection stays on the
// entry that failed.
TEST_F(PresetBar, DamagedPresetBetweenTwoGoodOnesIsSteppedPastAndDeleted)
{
    setPlainValue(*processor, "pitch", 4.0f);
    savePreset("A Good");
    writeFile("B Empty.morthwick", "");
    setPlainValue(*processor, "pitch", -4.0f);
    savePreset("C Good");
    auto bar = open();
    const auto loadMessage =
        messageDialog("Couldn't load preset", "That preset file is missing or damaged.");

    choose(1001);
    bar.tick();
    ASSERT_EQ(processor->getCurrentPresetName(), "A Good");

    press(bar.nextPresetButton());
    EXPECT_TRUE(showsDialog(bar, loadMessage));
    EXPECT_EQ(selectedId(), 1002);
    EXPECT_EQ(processor->getCurrentPresetName(), "A Good");
    answer(0);
    bar.tick();
    EXPECT_EQ(selectedId(), 1002);

    press(bar.nextPresetButton());
    EXPECT_EQ(bar.activeDialog(), nullptr);
    EXPECT_EQ(processor->getCurrentPresetName(), "C Good");
    EXPECT_NEAR(plainValue(*processor, "pitch"), -4.0f, 1.0e-4f);
    bar.tick();
    EXPECT_EQ(selectedId(), 1003);

    press(bar.prevPresetButton());
    EXPECT_TRUE(showsDialog(bar, loadMessage));
    EXPECT_EQ(selectedId(), 1002);
    answer(0);
    press(bar.prevPresetButton());
    EXPECT_EQ(processor->getCurrentPresetName(), "A Good");
    EXPECT_NEAR(plainValue(*processor, "pitch"), 4.0f, 1.0e-4f);
    bar.tick();

    // Back on the damaged one, DELETE offers it and removes it.
    press(bar.nextPresetButton());
    answer(0);
    ASSERT_EQ(selectedId(), 1002);
    ASSERT_TRUE(bar.deletePresetButton().isEnabled());
    bar.deletePresetButton().onClick();
    EXPECT_TRUE(showsDialog(bar, {"DELETE PRESET?",
                                  "Delete \"B Empty\"? This can't be undone.",
                                  false,
                                  {},
                                  {"Delete", "Cancel"}}));
    answer(0);
    EXPECT_FALSE(folder.getChildFile("B Empty.morthwick").exists());
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu({"A Good", "C Good"}));
}

// Files made to harm the program, chosen in the window: the load message, nothing changed, and
// the window goes on (a good preset loads next). A pipe named like a preset is refused without
// waiting; should it block, the watchdog opens it for writing, so the test fails instead of
// hanging.
TEST_F(PresetBar, HostilePresetFilesChosenInTheWindowAreRefused)
{
    setPlainValue(*processor, "pitch", 5.0f);
    savePreset("A Good");
    setPlainValue(*processor, "pitch", 1.0f);
    auto bar = open();
    const auto pipe = folder.getChildFile("Pipe.morthwick");

    std::vector<std::pair<std::string, std::string>> cases;
    for (auto& document : morthwick::test::hostileDocuments("MorthwickPreset"))
        cases.emplace_back(document.what, std::move(document.text));
    cases.emplace_back("a pipe", "");

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE(what);
        const bool isPipe = what == "a pipe";
        folder.getChildFile("Hostile.morthwick").deleteFile();
        if (isPipe)
            ASSERT_TRUE(morthwick::test::makePipe(pipe));
        else
            ASSERT_TRUE(
                folder.getChildFile("Hostile.morthwick").replaceWithData(text.data(), text.size()));
        bar.refreshPresetList();
        ASSERT_EQ(bar.userPresetFiles().size(), 2);
        const int hostileId = 1002;
        const auto before = allPlainValues(*processor);
        const auto name = processor->getCurrentPresetName();
        const int counter = processor->changeCounter.load();

        bool released = false;
        {
            const morthwick::test::Watchdog watchdog("choosing a preset file of " + what,
                                                     [&]
                                                     {
                                                         if (isPipe)
                                                             morthwick::test::releasePipeReader(
                                                                 pipe);
                                                     });
            choose(hostileId);
            released = watchdog.fired();
        }

        EXPECT_FALSE(released) << "choosing it waited";
        EXPECT_TRUE(showsDialog(
            bar, messageDialog("Couldn't load preset", "That preset file is missing or damaged.")));
        EXPECT_EQ(allPlainValues(*processor), before);
        EXPECT_EQ(processor->getCurrentPresetName(), name);
        EXPECT_EQ(processor->changeCounter.load(), counter);
        EXPECT_EQ(selectedId(), hostileId);
        answer(0);

        press(bar.prevPresetButton());
        EXPECT_EQ(bar.activeDialog(), nullptr);
        EXPECT_EQ(processor->getCurrentPresetName(), "A Good");
        EXPECT_NEAR(plainValue(*processor, "pitch"), 5.0f, 1.0e-4f);
        setPlainValue(*processor, "pitch", 1.0f);
        if (isPipe)
            pipe.deleteFile();
    }
}

// A name read from a preset file shows on one line, no longer than the SAVE field takes, in
// the box and in the SAVE field.
TEST_F(PresetBar, NamesFromFilesShowOnOneLine)
{
    const auto huge = juce::String::repeatedString("N", 900000);
    writeFile("Huge.morthwick", "<MorthwickPreset name=\"" + huge + "\"/>");
    writeFile("Two Lines.morthwick", "<MorthwickPreset name=\"Two&#10;Lines\"/>");
    auto bar = open();

    choose(1001);
    bar.tick();
    EXPECT_EQ(bar.presetBox().getText(), juce::String::repeatedString("N", 60));

    choose(1002);
    bar.tick();
    EXPECT_EQ(selectedId(), 1002);
    EXPECT_EQ(bar.presetBox().getText(), "Two Lines");
    bar.showSaveDialog();
    ASSERT_NE(bar.activeDialog(), nullptr);
    EXPECT_EQ(bar.activeDialog()->getTextField().getText(), "Two Lines");
    answer(1);

    // For the eye: the preset bar with a name that came with a line break.
    const auto image = pixelprobe::snapshot(*editor);
    EXPECT_TRUE(writePng(image.getClippedImage(bar.presetPanel().expanded(8)),
                         imageFolder().getChildFile("preset-bar-name-from-file.png")));
}

// A preset whose values lie beyond their ranges, chosen in the window: the knobs show the
// ranges' limits; "nan" leaves the default.
TEST_F(PresetBar, OutOfRangeValuesChosenInTheWindowShowTheLimits)
{
    writeFile("Limits.morthwick",
              "<MorthwickPreset name=\"Limits\"><PARAM id=\"formant\" value=\"inf\"/>"
              "<PARAM id=\"outputDb\" value=\"1e300\"/>"
              "<PARAM id=\"delayTime\" value=\"-1e308\"/>"
              "<PARAM id=\"pitch\" value=\"nan\"/></MorthwickPreset>");
    setPlainValue(*processor, "pitch", 6.0f);
    auto bar = open();
    choose(1001);
    bar.tick();

    const std::map<juce::String, double> expected{
        {"formant", 12.0}, {"outputDb", 12.0}, {"delayTime", 20.0}, {"pitch", 0.0}};
    for (const auto& control : window_test::boundControls(bar))
    {
        const auto found = expected.find(control.paramID);
        if (found == expected.end())
            continue;
        EXPECT_NEAR(control.value(), found->second, 1.0e-3) << control.paramID;
        EXPECT_NEAR(plainValue(*processor, control.paramID), found->second, 1.0e-3)
            << control.paramID;
    }
}

namespace
{
// A preset file and the name it stores, and the pitch it sets, which tells which file loaded.
struct StoredPreset
{
    juce::String fileName; // without the extension
    juce::String storedName;
    float pitch;
};

const juce::String longName = "06 Long " + juce::String::repeatedString("x", 62);

// Stored names that lead back to their own file and names that do not: another file's name, a
// name no file has, a factory program's name, a name cut to 60 characters when read, none at
// all, a name that differs only in case, one whose file name would drop a character, and the
// hidden file named by the extension alone.
const StoredPreset keyedByFile[]{
    {"01 Alpha", "01 Alpha", 1.0f},
    {"02 Bravo", "02 Bravo", 2.0f},
    {"03 Delta", "01 Alpha", 3.0f},
    {"04 Echo", "Renamed Long Ago", 4.0f},
    {"05 Foxtrot", "Demon", 5.0f},
    {longName, longName, 6.0f},
    {"07 Golf", "", 7.0f},
    {"08 Hotel", "08 hotel", 8.0f},
    {"09 India", "09 India/Copy", 9.0f},
    {"", "Hidden", 10.0f},
};

// The entry's own text (the file's name without its extension, which for the hidden file is
// the extension itself), made fit to show as every name from outside is.
juce::String entryName(const StoredPreset& preset)
{
    return (preset.fileName.isEmpty() ? juce::String(".morthwick") : preset.fileName)
        .substring(0, 60);
}

// What the box shows while the file is the current preset: the name it stores, made fit to
// show, or the entry's text when it stores none.
juce::String shownWhenCurrent(const StoredPreset& preset)
{
    const auto stored = preset.storedName.substring(0, 60);
    return stored.isNotEmpty() ? stored : entryName(preset);
}
} // namespace

// The list is keyed by file, whatever names the files store: after each load the loaded file is
// selected and shows the stored name, "<" and ">" visit every entry once per cycle in order, and
// DELETE removes the selected file and nothing else.
TEST_F(PresetBar, EntriesAreKeyedByFileWhateverNamesTheyStore)
{
    std::map<juce::String, const StoredPreset*> byFileName;
    for (const auto& preset : keyedByFile)
    {
        writeFile(preset.fileName + ".morthwick", "<MorthwickPreset name=\"" + preset.storedName +
                                                      "\"><PARAM id=\"pitch\" value=\"" +
                                                      juce::String(preset.pitch) +
                                                      "\"/></MorthwickPreset>");
        byFileName[preset.fileName + ".morthwick"] = &preset;
    }
    auto bar = open();
    const int userCount = bar.userPresetFiles().size();
    ASSERT_EQ(userCount, int(std::size(keyedByFile)));

    juce::Array<int> order;
    for (int i = 1; i <= factoryCount; ++i)
        order.add(i);
    for (int i = 0; i < userCount; ++i)
        order.add(1001 + i);

    // After each step and the refresh that follows it: the entry stepped to is selected, its
    // file loaded, and the box shows what that file stores.
    const auto expectOn = [&](int id)
    {
        ASSERT_EQ(selectedId(), id);
        if (id < 1001)
        {
            EXPECT_EQ(bar.presetBox().getText(), factoryNames[id - 1]);
            EXPECT_FALSE(bar.deletePresetButton().isEnabled());
            return;
        }
        const auto& preset = *byFileName.at(bar.userPresetFiles()[id - 1001].getFileName());
        SCOPED_TRACE(preset.fileName);
        EXPECT_EQ(plainValue(*processor, "pitch"), preset.pitch);
        EXPECT_EQ(processor->getCurrentPresetName(), preset.storedName.substring(0, 60));
        EXPECT_EQ(bar.presetBox().getText(), shownWhenCurrent(preset));
        EXPECT_TRUE(bar.deletePresetButton().isEnabled());
    };

    choose(1);
    bar.tick();
    for (const int delta : {1, -1})
    {
        auto& button = delta > 0 ? bar.nextPresetButton() : bar.prevPresetButton();
        SCOPED_TRACE(button.getButtonText());
        for (int step = 1; step <= 2 * order.size(); ++step)
        {
            press(button);
            bar.tick();
            const int expected = order[(order.size() + delta * step % order.size()) % order.size()];
            ASSERT_NO_FATAL_FAILURE(expectOn(expected)) << "step " << step;
        }
    }

    // Each file chosen and deleted in turn: DELETE names it and removes it alone.
    for (const auto& preset : keyedByFile)
    {
        const auto fileName = preset.fileName + ".morthwick";
        SCOPED_TRACE(fileName);
        auto before = morthwick::test::rawEntryNames(folder);
        const int index = bar.userPresetFiles().indexOf(folder.getChildFile(fileName));
        ASSERT_GE(index, 0);
        choose(1001 + index);
        bar.tick();
        ASSERT_NO_FATAL_FAILURE(expectOn(1001 + index));
        bar.deletePresetButton().onClick();
        ASSERT_TRUE(showsDialog(bar, {"DELETE PRESET?",
                                      "Delete \"" + entryName(preset) + "\"? This can't be undone.",
                                      false,
                                      {},
                                      {"Delete", "Cancel"}}));
        answer(0);
        EXPECT_EQ(bar.activeDialog(), nullptr);
        before.erase(std::find(before.begin(), before.end(), fileName.toStdString()));
        EXPECT_EQ(morthwick::test::rawEntryNames(folder), before);
        EXPECT_EQ(bar.userPresetFiles().size(), int(before.size()));
    }
}

// A folder with names that are not UTF-8, from preset packs unzipped from other systems: the
// window lists the others, steps through each of them once per cycle and deletes one, and
// leaves the rest of the folder alone. (Run under AddressSanitizer: the framework's own folder
// iterator overran its buffer on such a name, at every start of the window.)
TEST_F(PresetBar, NamesThatAreNotUtf8AreLeftOutAndTheRestStepped)
{
    ASSERT_TRUE(folder.createDirectory().wasOk());
    juce::StringArray expectedNames;
    for (const auto& name : morthwick::test::presetFileNamesFromElsewhere())
    {
        const auto stored = name.bytes.substr(0, name.bytes.size() - std::strlen(".morthwick"));
        ASSERT_TRUE(morthwick::test::writeRawFile(folder, name.bytes,
                                                  "<MorthwickPreset name=\"" + stored + "\"/>"))
            << name.what;
        if (name.isUtf8)
            expectedNames.add(juce::String::fromUTF8(stored.data(), int(stored.size())));
    }
    const auto everything = morthwick::test::rawEntryNames(folder);
    auto bar = open();

    juce::StringArray listed;
    for (const auto& file : bar.userPresetFiles())
        listed.add(file.getFileNameWithoutExtension());
    EXPECT_EQ(describeMenu(bar.presetBox()), expectedMenu(listed));
    auto sortedListed = listed;
    sortedListed.sort(false);
    expectedNames.sort(false);
    EXPECT_EQ(sortedListed, expectedNames);

    choose(factoryCount);
    std::set<juce::String> loaded;
    for (int step = 0; step < listed.size(); ++step)
    {
        press(bar.nextPresetButton());
        bar.tick();
        EXPECT_EQ(selectedId(), 1001 + step);
        loaded.insert(processor->getCurrentPresetName());
    }
    EXPECT_EQ(int(loaded.size()), listed.size());
    press(bar.nextPresetButton());
    EXPECT_EQ(selectedId(), 1);

    choose(1001);
    bar.tick();
    bar.deletePresetButton().onClick();
    answer(0);
    auto rest = everything;
    rest.erase(std::find(rest.begin(), rest.end(), listed[0].toStdString() + ".morthwick"));
    EXPECT_EQ(morthwick::test::rawEntryNames(folder), rest);
}

// Links that lead to themselves or nowhere are listed, refused when chosen (the load message),
// and removed by DELETE without complaint; DELETE on a link to a preset elsewhere removes the
// link and leaves that preset.
TEST_F(PresetBar, LinksAreListedRefusedAndDeletedThemselves)
{
    savePreset("A Good");
    const auto elsewhere = home.getChildFile("elsewhere.morthwick");
    ASSERT_TRUE(elsewhere.replaceWithText("<MorthwickPreset name=\"Elsewhere\"/>"));
    const std::pair<const char*, std::string> links[]{
        {"B Loop.morthwick", morthwick::test::rawPath(folder, "B Loop.morthwick")},
        {"C Dangling.morthwick", morthwick::test::rawPath(folder, "gone.morthwick")},
        {"D Linked.morthwick", elsewhere.getFullPathName().toStdString()},
    };
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(target.c_str(), morthwick::test::rawPath(folder, name).c_str()), 0)
            << name;
    auto bar = open();
    ASSERT_EQ(describeMenu(bar.presetBox()),
              expectedMenu({"A Good", "B Loop", "C Dangling", "D Linked"}));

    for (const auto& [name, target] : links)
    {
        SCOPED_TRACE(name);
        const int index = bar.userPresetFiles().indexOf(folder.getChildFile(name));
        ASSERT_GE(index, 0);
        const bool leadsSomewhere = juce::String(name) == "D Linked.morthwick";
        choose(1001 + index);
        if (leadsSomewhere)
        {
            EXPECT_EQ(bar.activeDialog(), nullptr);
            EXPECT_EQ(processor->getCurrentPresetName(), "Elsewhere");
            bar.tick();
        }
        else
        {
            EXPECT_TRUE(showsDialog(bar, messageDialog("Couldn't load preset",
                                                       "That preset file is missing or damaged.")));
            answer(0);
        }
        EXPECT_EQ(selectedId(), 1001 + index);
        EXPECT_TRUE(bar.deletePresetButton().isEnabled());

        bar.deletePresetButton().onClick();
        answer(0);
        EXPECT_EQ(bar.activeDialog(), nullptr) << "DELETE complained";
        struct stat entry = {};
        EXPECT_NE(::lstat(morthwick::test::rawPath(folder, name).c_str(), &entry), 0);
        EXPECT_FALSE(bar.userPresetFiles().contains(folder.getChildFile(name)));
    }
    EXPECT_TRUE(elsewhere.existsAsFile());
    EXPECT_EQ(morthwick::test::rawEntryNames(folder),
              std::vector<std::string>({"A Good.morthwick"}));
}
