/*
 * Tests how user presets are named, saved, listed and loaded. Each test runs in a fixture that
 * points the preset home at a fresh temporary folder through TemporaryPresetHome, so saves and
 * loads meet only files made here. Files are either saved by a processor or written as text
 * through presetText and param, then loaded into a fresh processor and checked through the
 * ParameterAccess helpers. A Snapshot taken before a refused save or load must equal one taken
 * after. The rules checked include the exact saved layout, name-to-file mapping, folder placement,
 * listing order, and how loads snap, clamp, skip and reset values.
 */
#include "ConfigFolderUnderRoot.h"
#include "MorthwickProcessor.h"
#include "ParameterAccess.h"
#include "PresetNames.h"
#include "TemporaryPresetHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace morthwick::test;

namespace
{
// Sets each parameter to a normalised value in [0, 1). With a seeded juce::Random, each run gets
// the same values.
void setAllRandomly(MorthwickProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
}

// Wraps body in the declaration, blank line and root element that a saved file has, with CR LF
// line ends. The root gets name="Test" unless other attributes are given.
juce::String presetText(const juce::String& body,
                        const juce::String& rootAttributes = "name=\"Test\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MorthwickPreset " + rootAttributes +
           ">\r\n" + body + "</MorthwickPreset>\r\n";
}

// One PARAM line, indented two spaces and ended with CR LF, laid out as in a saved file.
juce::String param(const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n";
}

// Points the user's application-data folder at a fresh temporary folder for each test, so the
// real preset folder is never read or written.
class UserPresets : public ::testing::Test
{
protected:
    // If enter fails fatally, SetUp stops here, so the test body never runs against an unset home.
    // home and folder are copied only after enter has set them.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(presetHome.enter("morthwick-preset-test-"));
        home = presetHome.home;
        folder = presetHome.folder;
    }

    // gtest runs TearDown even after a failed assertion, so leave is reached in every test.
    void TearDown() override { presetHome.leave(); }

    // The folder is created first because the fixture does not make it. The text is written as
    // given: no Unicode header bytes and no line-end conversion, so CR LF and odd bytes reach the
    // file unchanged.
    juce::File writePreset(const juce::String& fileName, const juce::String& text)
    {
        EXPECT_TRUE(folder.createDirectory().wasOk());
        const auto file = folder.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text, false, false, nullptr));
        return file;
    }

    juce::File home;
    juce::File folder;

private:
    TemporaryPresetHome presetHome;
};
} // namespace

// getUserPresetFile only works out a path; the folder does not exist before or after. Names are
// trimmed and lose slashes, and no name leads outside the folder.
TEST_F(UserPresets, FileForANameStaysInTheFolder)
{
    EXPECT_FALSE(folder.exists());
    EXPECT_EQ(MorthwickProcessor::getUserPresetFile("  Dark Choir  "),
              folder.getChildFile("Dark Choir.morthwick"));
    EXPECT_EQ(MorthwickProcessor::getUserPresetFile("A/B"), folder.getChildFile("AB.morthwick"));
    for (const char* name : {"..", "../../escape", "/etc/passwd", "~/x", "a\\..\\b"})
        EXPECT_EQ(MorthwickProcessor::getUserPresetFile(name).getParentDirectory(), folder) << name;
    EXPECT_FALSE(folder.exists());
}

// Program 8 plus two changed values give a file whose values are not all defaults.
TEST_F(UserPresets, SavedFileHasTheExactLayout)
{
    MorthwickProcessor processor;
    processor.setCurrentProgram(8);
    setPlainValue(processor, "distType", 3.0f);
    setPlainValue(processor, "stutterOn", 1.0f);
    // Taken before the save, so the test can show that one save counts as exactly one change.
    const int counterBefore = processor.changeCounter.load();

    ASSERT_TRUE(processor.saveUserPreset("  Dark Choir  "));

    const auto file = folder.getChildFile("Dark Choir.morthwick");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(
        text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                        "<MorthwickPreset name=\"Dark Choir\" pluginVersion=\"1.4.1\">\r\n"))
        << text;
    EXPECT_TRUE(text.endsWith("\r\n</MorthwickPreset>\r\n"));
    // Removes every CR LF pair. Any CR or LF still left is a lone line end.
    EXPECT_EQ(text.replace("\r\n", "").indexOfAnyOf("\r\n"), -1) << "a line end other than CR LF";

    juce::StringArray lines;
    // With the final CR LF dropped and the text split on LF, there are 68 lines: declaration,
    // blank line, root, 64 PARAM lines and the closing tag.
    lines.addTokens(text.upToLastOccurrenceOf("\r\n", false, false), "\n", "");
    ASSERT_EQ(lines.size(), 2 + 1 + 64 + 1);
    const auto ids = parameterIDs(processor);
    std::map<juce::String, juce::String> written;
    for (int i = 0; i < 64; ++i)
    {
        // PARAM lines start at index 3 and follow parameterIDs order. The CR left by splitting on
        // LF is trimmed off.
        const auto line = lines[3 + i].trimCharactersAtEnd("\r");
        const auto& id = ids[size_t(i)];
        const auto prefix = "  <PARAM id=\"" + id + "\" value=\"";
        ASSERT_TRUE(line.startsWith(prefix) && line.endsWith("\"/>")) << line;
        const auto value = line.substring(prefix.length(), line.length() - 3);
        written[id] = value;
        // Each written text, read back as a double and narrowed to float, must equal the
        // processor's plain value exactly.
        EXPECT_EQ(float(value.getDoubleValue()), plainValue(processor, id)) << line;
    }
    EXPECT_EQ(ids.front(), "inputDb");
    // Whole values are written with one decimal, for example 3 as "3.0".
    EXPECT_EQ(written["distType"], "3.0");
    EXPECT_EQ(written["stutterSteps"], "16.0");
    EXPECT_EQ(written["stutterOn"], "1.0");
    EXPECT_EQ(written["delayTime"], "300.0");
    EXPECT_EQ(written["layerPitch"], "-12.0");

    // Saving names the current preset after the trimmed name, counts one change and leaves the
    // program number alone.
    EXPECT_EQ(processor.getCurrentPresetName(), "Dark Choir");
    EXPECT_EQ(processor.changeCounter.load(), counterBefore + 1);
    EXPECT_EQ(processor.getCurrentProgram(), 8);
}

TEST_F(UserPresets, LongNamePutsTheVersionOnASecondLine)
{
    MorthwickProcessor processor;
    // 14 × 5 + 4 = 74 characters. That is long enough that the root element is split over two
    // lines.
    const auto name = juce::String::repeatedString("Long ", 14) + "Name";
    ASSERT_TRUE(processor.saveUserPreset(name));

    juce::StringArray lines;
    lines.addLines(MorthwickProcessor::getUserPresetFile(name).loadFileAsString());
    EXPECT_EQ(lines[2], "<MorthwickPreset name=\"" + name + "\"");
    // "<MorthwickPreset " is 17 characters, so 16 spaces plus the attribute's own leading space
    // put pluginVersion under name.
    EXPECT_EQ(lines[3], juce::String::repeatedString(" ", 16) + " pluginVersion=\"1.4.1\">");

    // The split root still parses with the framework's parser, and the name is unchanged.
    const auto xml = juce::parseXML(MorthwickProcessor::getUserPresetFile(name));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("name"), name);
}

TEST_F(UserPresets, SavedPresetLoadsBackExceptTheInputGain)
{
    MorthwickProcessor processor;
    processor.setCurrentProgram(2);
    juce::Random random(42);
    setAllRandomly(processor, random);
    const auto saved = allPlainValues(processor);
    ASSERT_TRUE(processor.saveUserPreset("Round Trip"));

    // After saving, every value is scrambled again, inputDb is set to 7 and the program becomes
    // 11. Only the load can then bring back the saved values.
    setAllRandomly(processor, random);
    setPlainValue(processor, "inputDb", 7.0f);
    processor.setCurrentProgram(11);
    const int counterBefore = processor.changeCounter.load();

    ASSERT_TRUE(processor.loadUserPreset(MorthwickProcessor::getUserPresetFile("Round Trip")));

    // Every value except inputDb comes back exactly. inputDb keeps the 7 set after saving, because
    // loading never touches it.
    for (const auto& [id, value] : saved)
    {
        if (id == "inputDb")
            EXPECT_FLOAT_EQ(plainValue(processor, id), 7.0f);
        else
            EXPECT_EQ(plainValue(processor, id), value) << id;
    }
    EXPECT_EQ(processor.getCurrentPresetName(), "Round Trip");
    // Loading keeps program 11 and counts as one change.
    EXPECT_EQ(processor.getCurrentProgram(), 11);
    EXPECT_EQ(processor.changeCounter.load(), counterBefore + 1);
}

TEST_F(UserPresets, NamesAndTheirFiles)
{
    struct Case
    {
        const char* name;
        // When fileName is nullptr the save must fail, and storedName is unused.
        const char* fileName; // nullptr: refused
        const char* storedName;
    };
    // The file name loses the slash of "A/B" but the stored name keeps it. ".." simply gains the
    // extension. Names that are empty, all spaces, or only ? and * with spaces are refused.
    const Case cases[]{
        {"  Dark Choir  ", "Dark Choir.morthwick", "Dark Choir"},
        {"A/B", "AB.morthwick", "A/B"},
        {"Ünïcødé ☠", "Ünïcødé ☠.morthwick", "Ünïcødé ☠"},
        {"..", "...morthwick", ".."},
        {"     ", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"???", nullptr, nullptr},
        {" ? * ", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        // Removes what earlier cases saved under home, so each case counts only its own file.
        home.getChildFile(".config").deleteRecursively();
        MorthwickProcessor processor;
        processor.setCurrentProgram(4);
        const Snapshot before(processor);

        // The literal is read as UTF-8, so the non-ASCII case reaches the save as the intended
        // characters.
        const bool saved = processor.saveUserPreset(juce::CharPointer_UTF8(c.name));

        if (c.fileName == nullptr)
        {
            EXPECT_FALSE(saved) << c.name;
            EXPECT_TRUE(Snapshot(processor) == before) << c.name;
            // A refused save leaves nothing inside the folder, file or directory, at any depth.
            EXPECT_TRUE(folder.findChildFiles(juce::File::findFilesAndDirectories, true).isEmpty())
                << c.name;
            continue;
        }
        ASSERT_TRUE(saved) << c.name;
        const auto files = folder.findChildFiles(juce::File::findFiles, false);
        ASSERT_EQ(files.size(), 1) << c.name;
        EXPECT_EQ(files[0].getFileName(), juce::String(juce::CharPointer_UTF8(c.fileName)));
        EXPECT_EQ(processor.getCurrentPresetName(),
                  juce::String(juce::CharPointer_UTF8(c.storedName)));

        // A second processor loads the file and gets the stored name, not the file's name. For
        // "A/B" these differ.
        MorthwickProcessor other;
        ASSERT_TRUE(other.loadUserPreset(files[0])) << c.name;
        EXPECT_EQ(other.getCurrentPresetName(), juce::String(juce::CharPointer_UTF8(c.storedName)));
    }
}

TEST_F(UserPresets, SavingOverAnExistingPresetReplacesIt)
{
    MorthwickProcessor processor;
    setPlainValue(processor, "pitch", 3.0f);
    ASSERT_TRUE(processor.saveUserPreset("Same"));
    setPlainValue(processor, "pitch", -9.0f);
    ASSERT_TRUE(processor.saveUserPreset("Same"));

    MorthwickProcessor other;
    ASSERT_TRUE(other.loadUserPreset(MorthwickProcessor::getUserPresetFile("Same")));
    EXPECT_NEAR(plainValue(other, "pitch"), -9.0f, 1.0e-4f);
    // The second save replaced the first. The folder holds one entry, so nothing from the first
    // save or the write is left over.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(UserPresets, SaveFailsWhenTheFolderCannotBeMade)
{
    // A regular file stands where the preset folder should be, so the folder cannot be created.
    ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    MorthwickProcessor processor;
    const Snapshot before(processor);

    EXPECT_FALSE(processor.saveUserPreset("Nowhere"));
    EXPECT_TRUE(Snapshot(processor) == before);
}

TEST_F(UserPresets, SaveFailsWhenThePresetCannotBeWritten)
{
    // A folder of that name holding a file: nothing can replace it.
    ASSERT_TRUE(folder.getChildFile("Taken.morthwick").createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("Taken.morthwick/keep").replaceWithText("x"));
    MorthwickProcessor processor;
    const Snapshot before(processor);

    // Saving fails, the state is unchanged, and the folder of that name with its file is still
    // there.
    EXPECT_FALSE(processor.saveUserPreset("Taken"));
    EXPECT_TRUE(Snapshot(processor) == before);
    EXPECT_TRUE(folder.getChildFile("Taken.morthwick").isDirectory());
}

// Only the file system's root itself is refused as the place for the preset folder.
TEST_F(UserPresets, OnlyTheRootItselfIsRefusedAsTheConfigurationFolder)
{
    {
        ConfigFolderUnderRoot config;
        ASSERT_NO_FATAL_FAILURE(config.enter(home, juce::File("/")));
        // With the configuration folder set to the root itself, the folder and every preset file
        // are an empty juce::File and listing finds nothing.
        EXPECT_EQ(MorthwickProcessor::getUserPresetFolder(), juce::File());
        EXPECT_EQ(MorthwickProcessor::getUserPresetFile("Lost"), juce::File());
        EXPECT_TRUE(MorthwickProcessor::findUserPresets().isEmpty());
        MorthwickProcessor processor;
        const Snapshot before(processor);
        // Saving fails without changing state, and nothing is created under the root.
        EXPECT_FALSE(processor.saveUserPreset(config.uniqueName("Lost")));
        EXPECT_TRUE(Snapshot(processor) == before);
        EXPECT_FALSE(juce::File("/Thornquill").exists());
        config.leave();
    }

    // With an empty home JUCE puts the configuration folder at "/.config": below the root, so
    // it is used (nothing is saved there here).
    setenv("HOME", "", 1);
    // The folder is built from the configuration folder, here "/.config", plus
    // Thornquill/Morthwick/Presets.
    EXPECT_EQ(MorthwickProcessor::getUserPresetFolder(),
              juce::File("/.config/Thornquill/Morthwick/Presets"));
}

// A configuration folder one level below the root, here /tmp, is accepted. A preset is saved,
// listed and loaded back there.
TEST_F(UserPresets, ConfigurationFolderDirectlyUnderTheRootHoldsPresets)
{
    ConfigFolderUnderRoot config;
    ASSERT_NO_FATAL_FAILURE(config.enter(home, juce::File("/tmp")));
    const auto tmpFolder = juce::File("/tmp/Thornquill/Morthwick/Presets");
    EXPECT_EQ(MorthwickProcessor::getUserPresetFolder(), tmpFolder);

    const auto name = config.uniqueName("Under Tmp");
    MorthwickProcessor processor;
    setPlainValue(processor, "pitch", 6.0f);
    EXPECT_TRUE(processor.saveUserPreset(name));
    const auto file = MorthwickProcessor::getUserPresetFile(name);
    EXPECT_EQ(file.getParentDirectory(), tmpFolder);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_TRUE(MorthwickProcessor::findUserPresets().contains(file));

    MorthwickProcessor other;
    EXPECT_TRUE(other.loadUserPreset(file));
    EXPECT_NEAR(plainValue(other, "pitch"), 6.0f, 1.0e-4f);
    config.leave();
}

// Names up to the file system's 255 bytes a name save and load back; longer ones are saved
// under a shortened file name that the name still leads to.
TEST_F(UserPresets, NamesNearTheFileNameLimitSave)
{
    // devil is 4 bytes in UTF-8 and accent is 2.
    const auto devil = juce::String(juce::CharPointer_UTF8("\xf0\x9f\x98\x88"));
    const auto accent = juce::String(juce::CharPointer_UTF8("\xc3\xa9"));
    struct Case
    {
        const char* what;
        juce::String name;
    };
    // With ".morthwick" adding 10 bytes: 59 devils give 246 bytes and 60 give 250. 245 ASCII bytes
    // give exactly 255. The last two cases, at 266 and 522 bytes, are beyond the limit and take
    // the shortened file name.
    const Case cases[]{
        {"59 four-byte characters (246 bytes with the extension)",
         juce::String::repeatedString(devil, 59)},
        {"60 four-byte characters", juce::String::repeatedString(devil, 60)},
        {"245 bytes of ASCII", juce::String::repeatedString("n", 245)},
        {"128 two-byte characters", juce::String::repeatedString(accent, 128)},
        {"128 four-byte characters", juce::String::repeatedString(devil, 128)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MorthwickProcessor processor;
        setPlainValue(processor, "growl", 0.75f);
        ASSERT_TRUE(processor.saveUserPreset(c.name));
        const auto file = MorthwickProcessor::getUserPresetFile(c.name);
        EXPECT_TRUE(file.existsAsFile());
        // The file actually used, shortened or not, never has a name over 255 bytes.
        EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), size_t(255));
        EXPECT_TRUE(MorthwickProcessor::findUserPresets().contains(file));
        // No temporary file is left behind.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 1);

        MorthwickProcessor other;
        ASSERT_TRUE(other.loadUserPreset(file));
        EXPECT_NEAR(plainValue(other, "growl"), 0.75f, 1.0e-6f);
        // The loaded name is the given name cut to longestName characters. A shorter name is
        // unchanged, because substring stops at its end.
        EXPECT_EQ(other.getCurrentPresetName(),
                  c.name.substring(0, morthwick::presetnames::longestName));
        EXPECT_TRUE(file.deleteFile());
    }
}

// A name from a file, or the file's own name, is made fit for the preset box: one line, at
// most as long as the SAVE field takes.
TEST_F(UserPresets, NamesFromFilesAreCutAndKeptOnOneLine)
{
    const auto longest = morthwick::presetnames::longestName;
    const auto huge = juce::String::repeatedString("N", 900000);
    struct Case
    {
        const char* what;
        juce::String fileName;
        juce::String attributes;
        juce::String expected;
    };
    // CR, LF and tab each become one space, which is why "One  Two" has two spaces. U+2028 also
    // becomes a space. A name over longestName is cut, and a name exactly that long is kept whole.
    const Case cases[]{
        {"a 900 KB name", "huge.morthwick", "name=\"" + huge + "\"",
         juce::String::repeatedString("N", longest)},
        {"line breaks", "breaks.morthwick", "name=\"One&#13;&#10;Two&#10;Three&#9;Four\"",
         "One  Two Three Four"},
        {"a line separator", "separator.morthwick",
         "name=\"One" + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa8")) + "Two\"", "One Two"},
        {"a file name with a line break", "File\nName.morthwick", "", "File Name"},
        {"a name of exactly the longest", "exact.morthwick",
         "name=\"" + juce::String::repeatedString("x", longest) + "\"",
         juce::String::repeatedString("x", longest)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MorthwickProcessor processor;
        // The file has no declaration, only the root with the case's attributes and one PARAM.
        const auto file = writePreset(c.fileName, "<MorthwickPreset " + c.attributes + ">" +
                                                      param("pitch", "2.0") + "</MorthwickPreset>");
        ASSERT_TRUE(processor.loadUserPreset(file));
        EXPECT_EQ(processor.getCurrentPresetName(), c.expected);
        EXPECT_NEAR(plainValue(processor, "pitch"), 2.0f, 1.0e-4f);
        EXPECT_TRUE(file.deleteFile());
    }
}

// The listing skips folders, even one named with .morthwick, and files with other extensions. It
// keeps hidden files, and sorts ignoring case, comparing digit runs as numbers: B1 < b9 < b10.
TEST_F(UserPresets, ListingIsNaturalIgnoringCaseAndSkipsFolders)
{
    EXPECT_TRUE(MorthwickProcessor::findUserPresets().isEmpty());

    for (const char* name : {"b10", "b9", "B1", "a", ".hidden"})
        writePreset(juce::String(name) + ".morthwick", presetText(""));
    writePreset("notes.txt", "x");
    ASSERT_TRUE(folder.getChildFile("folder.morthwick").createDirectory().wasOk());
    writePreset("folder.morthwick/inner.morthwick", presetText(""));

    juce::StringArray names;
    for (const auto& file : MorthwickProcessor::findUserPresets())
        names.add(file.getFileNameWithoutExtension());
    EXPECT_EQ(names.joinIntoString(","), ".hidden,a,B1,b9,b10");

    // b9 sorts before B10 because 9 < 10. b and B differ only in case, so neither is before the
    // other.
    EXPECT_TRUE(MorthwickProcessor::compareUserPresetFiles(juce::File("/p/b9.morthwick"),
                                                           juce::File("/p/B10.morthwick")));
    EXPECT_FALSE(MorthwickProcessor::compareUserPresetFiles(juce::File("/p/b.morthwick"),
                                                            juce::File("/p/B.morthwick")));
    EXPECT_FALSE(MorthwickProcessor::compareUserPresetFiles(juce::File("/p/B.morthwick"),
                                                            juce::File("/p/b.morthwick")));
}

TEST_F(UserPresets, LoadingResetsEverythingButTheInputGain)
{
    MorthwickProcessor processor;
    processor.setCurrentProgram(1);
    setPlainValue(processor, "inputDb", -4.0f);
    setPlainValue(processor, "stutterOn", 1.0f);
    setPlainValue(processor, "step0", 1.0f);
    setPlainValue(processor, "step3", 0.0f);
    // The file holds only pitch and inputDb. Every other parameter is absent from it.
    const auto file = writePreset("Only Pitch.morthwick",
                                  presetText(param("pitch", "5.0") + param("inputDb", "12.0")));

    ASSERT_TRUE(processor.loadUserPreset(file));

    // Parameters absent from the file return to their defaults, pitch takes 5, and inputDb keeps
    // -4 despite the file's 12. The program stays 1.
    for (const auto& id : parameterIDs(processor))
    {
        if (id == "pitch")
            EXPECT_NEAR(plainValue(processor, id), 5.0f, 1.0e-4f);
        else if (id == "inputDb")
            EXPECT_FLOAT_EQ(plainValue(processor, id), -4.0f);
        else
            EXPECT_NEAR(plainValue(processor, id), defaultPlainValue(processor, id), 1.0e-3f) << id;
    }
    EXPECT_EQ(processor.getCurrentProgram(), 1);
}

TEST_F(UserPresets, FileValuesAreSnappedAndOddElementsSkipped)
{
    MorthwickProcessor processor;
    // A lower-case root and lower-case param element are accepted, and the unknown pluginVersion
    // is not checked.
    const auto file = writePreset(
        "odd.morthwick", "<morthwickpreset name=\"Odd\" pluginVersion=\"9.9\">"
                         "<PARAM id=\"mix\" value=\"50\"/>"
                         "<PARAM id=\"distType\" value=\"2.6\"/>"
                         "<PARAM id=\"cutoff\"/>"
                         "<PARAM id=\"resonance\" value=\"abc\"/>"
                         "<param id=\"growl\" value=\"0.25\"/>"
                         "<PARAM id=\"pitch\" value=\"3\"/><PARAM id=\"pitch\" value=\"-2\"/>"
                         "<PARAM id=\"Wobble\" value=\"0.5\"/>"
                         "<PARAM value=\"0.5\"/>"
                         "<OTHER id=\"rasp\" value=\"0.5\"/>"
                         "</morthwickpreset>");

    ASSERT_TRUE(processor.loadUserPreset(file));

    // mix 50 is clamped to 1. distType 2.6 snaps to 3. cutoff, with no value, ends at 60.
    // resonance's unreadable "abc" gives 0. Of the two pitch elements the later, -2, wins.
    // "Wobble" does not match wobble, and elements without an id or not named PARAM are skipped.
    EXPECT_EQ(plainValue(processor, "mix"), 1.0f);
    EXPECT_EQ(plainValue(processor, "distType"), 3.0f);
    EXPECT_EQ(plainValue(processor, "cutoff"), 60.0f);
    EXPECT_EQ(plainValue(processor, "resonance"), 0.0f);
    EXPECT_NEAR(plainValue(processor, "growl"), 0.25f, 1.0e-6f);
    EXPECT_NEAR(plainValue(processor, "pitch"), -2.0f, 1.0e-4f);
    EXPECT_EQ(plainValue(processor, "wobble"), 0.0f);
    EXPECT_EQ(plainValue(processor, "rasp"), 0.0f);
    EXPECT_EQ(processor.getCurrentPresetName(), "Odd");
}

TEST_F(UserPresets, NameComesFromTheFileWhenTheAttributeIsMissing)
{
    MorthwickProcessor processor;
    // With no name attribute, the name is the file name without its extension. An empty attribute
    // is kept as an empty name, and each load counts one change, giving 2.
    ASSERT_TRUE(processor.loadUserPreset(writePreset("Night.morthwick", "<MorthwickPreset/>")));
    EXPECT_EQ(processor.getCurrentPresetName(), "Night");
    ASSERT_TRUE(
        processor.loadUserPreset(writePreset("Day.morthwick", "<MorthwickPreset name=\"\"/>")));
    EXPECT_EQ(processor.getCurrentPresetName(), "");
    EXPECT_EQ(processor.changeCounter.load(), 2);
}

// Beyond its range, infinities and numbers too large for a float included, a value gives the
// range's limit; "nan" leaves the default.
TEST_F(UserPresets, OutOfRangeValuesGiveTheRangesLimitAndNanIsSkipped)
{
    struct Case
    {
        const char* id;
        const char* value;
        // The expected value is the range's limit, or the default for the nan spellings.
        float expected; // the range's limit, or the default for "nan"
    };
    // From the cases: formant runs -12 to 12, outputDb -36 to 12, and delayTime 20 to 1500 with
    // default 350. "3.5e38" and "1e39" are just above the largest float, and "1e999" is beyond
    // even a double.
    const Case cases[]{
        {"formant", "inf", 12.0f},      {"formant", "-inf", -12.0f},
        {"outputDb", "1e300", 12.0f},   {"outputDb", "-1e300", -36.0f},
        {"delayTime", "-1e308", 20.0f}, {"delayTime", "1e39", 1500.0f},
        {"mix", "Infinity", 1.0f},      {"growl", "1e999", 1.0f},
        {"pitch", "nan", 0.0f},         {"delayTime", "-nan", 350.0f},
        {"delayTime", "NaN", 350.0f},   {"outputDb", "3.5e38", 12.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + "=" + c.value);
        MorthwickProcessor processor;
        // Starting halfway between the default and the expected value means only a load that
        // writes the expected value passes. For example, delayTime with limit 1500 starts at 925.
        setPlainValue(processor, c.id, 0.5f * (defaultPlainValue(processor, c.id) + c.expected));
        const auto file =
            writePreset("limit.morthwick", presetText(param(c.id, c.value) + param("rasp", "0.5")));
        ASSERT_TRUE(processor.loadUserPreset(file));
        EXPECT_NEAR(plainValue(processor, c.id), c.expected, 1.0e-3f);
        EXPECT_NEAR(plainValue(processor, "rasp"), 0.5f, 1.0e-6f);
        // After every case, no parameter is left infinite or NaN.
        for (const auto& [id, value] : allPlainValues(processor))
            EXPECT_TRUE(std::isfinite(value)) << id;
    }
}

TEST_F(UserPresets, RefusedFilesChangeNothing)
{
    const auto oneMebibyte = 1024 * 1024;
    // Pads with spaces so the document is exactly size bytes. Everything in it is ASCII, so
    // characters equal bytes.
    const auto padded = [](int size)
    {
        const auto start = juce::String("<MorthwickPreset name=\"Big\">") + param("pitch", "4.0");
        const auto end = juce::String("</MorthwickPreset>");
        return start + juce::String::repeatedString(" ", size - start.length() - end.length()) +
               end;
    };
    ASSERT_EQ(padded(oneMebibyte + 1).getNumBytesAsUTF8(), size_t(oneMebibyte + 1));

    // Each case must be refused with state unchanged. The cases are: missing file, directory,
    // empty file, non-XML, cut-short text, wrong root, a document type with internal entities, a
    // lower-case doctype, an ENTITY with no document type, and a file one byte over 1 MiB.
    const std::vector<std::pair<const char*, juce::File>> cases{
        {"missing", folder.getChildFile("missing.morthwick")},
        {"folder",
         [&]
         {
             const auto f = folder.getChildFile("dir.morthwick");
             f.createDirectory();
             return f;
         }()},
        {"empty", writePreset("empty.morthwick", "")},
        {"not XML", writePreset("text.morthwick", "pitch = 4")},
        {"cut short", writePreset("short.morthwick",
                                  "<MorthwickPreset name=\"x\"><PARAM id=\"pitch\" value=\"4.")},
        {"other root",
         writePreset("other.morthwick",
                     "<OtherPreset name=\"x\">" + param("pitch", "4.0") + "</OtherPreset>")},
        {"document type",
         writePreset("dtd.morthwick",
                     "<?xml version=\"1.0\"?><!DOCTYPE MorthwickPreset [<!ENTITY v \"4.0\">]>"
                     "<MorthwickPreset>" +
                         param("pitch", "&v;") + "</MorthwickPreset>")},
        {"lower-case document type",
         writePreset("dtd2.morthwick", "<!doctype MorthwickPreset><MorthwickPreset/>")},
        {"entity alone",
         writePreset("entity.morthwick", "<MorthwickPreset><!ENTITY v \"1\"></MorthwickPreset>")},
        {"over 1 MiB", writePreset("big.morthwick", padded(oneMebibyte + 1))},
    };

    for (const auto& [what, file] : cases)
    {
        MorthwickProcessor processor;
        processor.setCurrentProgram(5);
        setPlainValue(processor, "pitch", -1.0f);
        const Snapshot before(processor);

        EXPECT_FALSE(processor.loadUserPreset(file)) << what;
        EXPECT_TRUE(Snapshot(processor) == before) << what;
    }

    MorthwickProcessor processor;
    // A file of exactly 1 MiB still loads, so the size limit is inclusive.
    EXPECT_TRUE(processor.loadUserPreset(writePreset("limit.morthwick", padded(oneMebibyte))));
    EXPECT_NEAR(plainValue(processor, "pitch"), 4.0f, 1.0e-4f);
}

// JUCE's file-based parser opens the file a document type names and takes its entities; a
// preset must never make the program read another file.
TEST_F(UserPresets, DocumentTypeNamingAnotherFileIsRefused)
{
    // The named file lies outside the preset folder and defines the entity the preset uses.
    const auto named = home.getChildFile("elsewhere.dtd");
    ASSERT_TRUE(named.replaceWithText("<!ENTITY secret \"9.0\">"));
    const auto file = writePreset(
        "sneaky.morthwick", "<?xml version=\"1.0\"?>\n<!DOCTYPE MorthwickPreset SYSTEM \"" +
                                named.getFullPathName() + "\">\n<MorthwickPreset name=\"Sneaky\">" +
                                param("pitch", "&secret;") + "</MorthwickPreset>");

    // The file-based parser does read the named file, so the preset below is a real threat.
    const auto viaFile = juce::XmlDocument(file).getDocumentElement();
    ASSERT_NE(viaFile, nullptr);
    // The file-based parser has expanded &secret; to 9.0 taken from the named file.
    ASSERT_EQ(viaFile->getChildElement(0)->getStringAttribute("value"), "9.0");

    MorthwickProcessor processor;
    const Snapshot before(processor);
    // The load fails and pitch keeps its 0, so nothing from the named file was applied.
    EXPECT_FALSE(processor.loadUserPreset(file));
    EXPECT_TRUE(Snapshot(processor) == before);
    EXPECT_EQ(plainValue(processor, "pitch"), 0.0f);
}
