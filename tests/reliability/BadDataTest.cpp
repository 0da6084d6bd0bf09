// Seeded mutation fuzzing of the two kinds of data that come from outside: the host's saved
// state blob and user preset files. A real blob and a real preset file are damaged in
// thousands of ways (bit flips, truncation, wrong length fields, odd numbers, missing
// attributes, deep nesting, wrong roots, junk bytes). Nothing may crash; a refused input must
// change nothing; an accepted one must leave every parameter in its range, restore the same
// way again after being saved, and keep the output finite. Runs under AddressSanitizer and
// UndefinedBehaviorSanitizer in CI.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>

using namespace morthwick::test;

namespace
{
using Bytes = std::vector<char>;

// Returns one choice picked by random() modulo the list's size, converted to std::string; the list
// must not be empty, since its size is the divisor.
std::string pick(std::mt19937& random, std::initializer_list<const char*> choices)
{
    return *(choices.begin() + random() % choices.size());
}

// Gives an index below size, or 0 when size is 0 so the modulo never divides by zero. For
// resize(randomIndex(n)) the result is always shorter than before: size 10 gives 0 to 9.
size_t randomIndex(std::mt19937& random, size_t size)
{
    return size == 0 ? 0 : size_t(random() % size);
}

// Number texts a parser may mishandle: values past float or double range, underflow, not-a-number
// and infinity spellings, empty or blank text, non-numeric and malformed text, integers beyond 32
// bits, and a few plain-looking decimals.
std::string oddNumber(std::mt19937& random)
{
    return pick(random, {"1e308",      "-1e308",     "3.5e38",
                         "-3.5e38",    "1e39",       "1e400",
                         "1e-45",      "nan",        "NaN",
                         "-nan",       "inf",        "-inf",
                         "Infinity",   "",           " ",
                         "abc",        "0x7f",       "1e",
                         "--1",        "+5",         "99999999999999999999999",
                         "-0",         "1,5",        "\xd9\xa1\xd9\xa2",
                         "0.5.5",      "4294967296", "-2147483649",
                         "1e-400",     "2.6",        "-24",
                         "18000.0001", "0.49999"});
}

// Occurrences of `needle` in text, as start offsets.
std::vector<size_t> findAll(const std::string& text, const std::string& needle)
{
    std::vector<size_t> found;
    // Each search restarts one past the last hit, so overlapping hits are all found: "aa" in "aaa"
    // gives 0 and 1.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        found.push_back(at);
    return found;
}

// Replaces the quoted value that follows a randomly chosen `attribute="`.
bool replaceAttributeValue(std::string& text, const std::string& attribute,
                           const std::string& value, std::mt19937& random)
{
    // The leading space keeps a short name from matching inside a longer one: ` name="` does not
    // match within ` presetName="`.
    const auto found = findAll(text, " " + attribute + "=\"");
    if (found.empty())
        return false;
    // Skips the space, the name, the equals sign and the opening quote: a hit at 10 for `
    // value="0.5"` gives 10 + 5 + 3 = 18, the first character of 0.5.
    const size_t start = found[randomIndex(random, found.size())] + attribute.size() + 3;
    const size_t end = text.find('"', start);
    // In text already damaged by an earlier edit the closing quote may be gone; then nothing is
    // replaced.
    if (end == std::string::npos)
        return false;
    text.replace(start, end - start, value);
    return true;
}

bool removeAttribute(std::string& text, const std::string& attribute, std::mt19937& random)
{
    const auto found = findAll(text, " " + attribute + "=\"");
    if (found.empty())
        return false;
    const size_t start = found[randomIndex(random, found.size())];
    const size_t end = text.find('"', start + attribute.size() + 3);
    if (end == std::string::npos)
        return false;
    // Erases from the leading space through the closing quote, so ` id="mix"` goes whole and the
    // neighbouring attributes keep their separation.
    text.erase(start, end + 1 - start);
    return true;
}

// Builds `depth` opening tags followed by as many closing tags, so the result is well formed
// however deep.
std::string nesting(size_t depth, const std::string& tag)
{
    std::string text;
    // Each level takes tag + 2 characters to open and tag + 3 to close, hence 2 * tag + 5 per
    // level.
    text.reserve(depth * (tag.size() * 2 + 5));
    for (size_t i = 0; i < depth; ++i)
        text += "<" + tag + ">";
    for (size_t i = 0; i < depth; ++i)
        text += "</" + tag + ">";
    return text;
}

// One XML-level edit of a document whose root element is named `root`; returns its name.
std::string mutateXml(std::string& text, const std::string& root, std::mt19937& random)
{
    // Just past the '>' of the root's opening tag, where insertions become the root's first
    // children. If the root or its '>' is missing, npos + 1 wraps to 0 and insertions go to the
    // very start.
    const size_t afterRootTag = text.find('>', text.find("<" + root)) + 1;
    // Fourteen kinds; 0 and 1 both replace a value, which doubles its weight. The names table must
    // stay in the same order as the cases.
    const auto kind = random() % 14;
    static const char* const names[] = {
        "odd value",   "odd value", "attribute removed",  "root renamed",     "deep nesting",
        "odd program", "odd name",  "repeated parameter", "text cut",         "markup inserted",
        "junk bytes",  "odd id",    "many attributes",    "parameter dropped"};
    switch (kind)
    {
    case 0:
    case 1:
        replaceAttributeValue(text, "value", oddNumber(random), random);
        break;
    case 2:
        removeAttribute(text, pick(random, {"value", "id", "program", "presetName", "name"}),
                        random);
        break;
    case 3:
    {
        const std::string wrong =
            pick(random, {"morthwick", "MORTHWICKX", "PARAM", "X", "MorthwickPreset",
                          "morthwickpreset", "MORTHWICK", "a:b"});
        // Offsets are all taken before any replacement, and the opening and closing tags alike are
        // renamed.
        for (auto at : findAll(text, root))
            text.replace(at, root.size(), wrong);
        break;
    }
    case 4:
    {
        // One of four depths, from shallow to very deep, for parsers that recurse per level.
        static constexpr std::array<size_t, 4> depths{50, 2000, 50000, 300000};
        text.insert(afterRootTag, nesting(depths[randomIndex(random, depths.size())],
                                          pick(random, {"a", "PARAM"})));
        break;
    }
    case 5:
        replaceAttributeValue(text, "program", oddNumber(random), random);
        break;
    case 6:
        // The name becomes one of the odd prefixes followed by either 3 or 100000 'n' characters,
        // so both short and very long names are tried.
        replaceAttributeValue(text, pick(random, {"presetName", "name"}),
                              pick(random, {"", "&amp;&lt;&#0;&#xFFFF;", "\x01\x02\x7f", "\xff\xfe",
                                            "\xe2\x82\xac\xf0\x9f\x98\x88"}) +
                                  std::string(random() % 2 ? 100000 : 3, 'n'),
                              random);
        break;
    case 7:
    {
        // The same parameter many times over, with odd and ordinary values.
        std::string copies;
        const std::string id = pick(random, {"cutoff", "distType", "stutterSteps", "mix", "step3",
                                             "inputDb", "unknown", ""});
        // Two hundred copies of one id, each with its own odd number, placed ahead of the real
        // parameters.
        for (int i = 0; i < 200; ++i)
            copies += "<PARAM id=\"" + id + "\" value=\"" + oddNumber(random) + "\"/>";
        text.insert(afterRootTag, copies);
        break;
    }
    case 8:
        // Cuts the text to a random shorter length; empty text stays empty.
        text.resize(randomIndex(random, text.size()));
        break;
    case 9:
        // The fragment lands at any offset, often in the middle of a tag or attribute.
        text.insert(
            randomIndex(random, text.size()),
            pick(random, {"<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>", "&a;", "<![CDATA[", "<!--",
                          "-->", "<", ">", "\"", "&", "\0", "<?xml?>", "</PARAM>"}));
        break;
    case 10:
        // i starts at 0 to 7 and runs down to 0 inclusive, so 1 to 8 bytes are overwritten: a draw
        // of 3 overwrites four.
        for (int i = int(random() % 8); i >= 0; --i)
            text[randomIndex(random, text.size())] = char(random());
        break;
    case 11:
        replaceAttributeValue(text, "id",
                              pick(random, {"", "Mix", "pitch", "step99", "distType", "inputDb",
                                            "\xc3\xa9", "stutterRate"}),
                              random);
        break;
    case 12:
    {
        // Thousands of attributes on one element.
        std::string many;
        for (int i = 0; i < 3000; ++i)
            many += " a" + std::to_string(i) + "=\"1\"";
        // Inserts at the first space after the root's name, so the 3000 attributes a0 to a2999
        // come before its own.
        const size_t at = text.find(' ', text.find("<" + root));
        if (at != std::string::npos)
            text.insert(at, many);
        break;
    }
    default:
        // A whole parameter element dropped.
        {
            const auto found = findAll(text, "<PARAM ");
            if (!found.empty())
            {
                const size_t start = found[randomIndex(random, found.size())];
                // Erases one `<PARAM ` element through its self-closing `/>`.
                const size_t end = text.find("/>", start);
                if (end != std::string::npos)
                    text.erase(start, end + 2 - start);
            }
            break;
        }
    }
    // The name labels the case in the tally's messages.
    return names[kind];
}

// Lays out a state blob as header, text and terminator: four bytes of the magic constant and four
// of the text's length, each least significant byte first, the text, then one zero byte. A
// 1000-byte text gives a 1009-byte blob whose length field reads 1000.
Bytes wrapLikeTheHost(const std::string& xml)
{
    Bytes blob(8 + xml.size() + 1, 0);
    const juce::uint32 magic = 0x21324356, length = juce::uint32(xml.size());
    for (int i = 0; i < 4; ++i)
    {
        blob[size_t(i)] = char((magic >> (8 * i)) & 0xff);
        blob[size_t(4 + i)] = char((length >> (8 * i)) & 0xff);
    }
    std::memcpy(blob.data() + 8, xml.data(), xml.size());
    return blob;
}

Bytes mutateStateBlob(const Bytes& original, std::mt19937& random, std::string& kind)
{
    Bytes blob = original;
    // Draws 3 to 5 all fall to the default, so half the blobs get XML-level edits.
    switch (random() % 6)
    {
    case 0:
        kind = "bit flips";
        // 1 to 16 single-bit flips anywhere, header included; two flips of the same bit undo each
        // other.
        for (int i = 1 + int(random() % 16); i > 0; --i)
            blob[randomIndex(random, blob.size())] ^= char(1 << (random() % 8));
        break;
    case 1:
        kind = "truncated";
        blob.resize(randomIndex(random, blob.size()));
        break;
    case 2:
    {
        kind = "length field";
        // The true text length follows from the layout: size minus 8 header bytes and the final
        // zero.
        const juce::uint32 xmlLength = juce::uint32(original.size() - 9);
        static constexpr std::array<juce::uint32, 9> lengths{
            0u, 1u, 8u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 12345678u, 0u, 0u};
        juce::uint32 length = lengths[randomIndex(random, lengths.size())];
        // Zero appears three times in the list, and half the zeros become the true length moved by
        // -20 to +20: with a true length of 1200 and a draw of 5, the field reads 1185.
        if (length == 0 && random() % 2)
            length = xmlLength + juce::uint32(int(random() % 41) - 20);
        for (int i = 0; i < 4; ++i)
            blob[size_t(4 + i)] = char((length >> (8 * i)) & 0xff);
        break;
    }
    default:
    {
        // Only the text between header and terminator is edited, then wrapped again with a correct
        // length.
        std::string xml(original.data() + 8, original.size() - 9);
        kind.clear();
        for (int edits = 1 + int(random() % 2); edits > 0; --edits)
            kind += mutateXml(xml, "MORTHWICK", random) + " ";
        blob = wrapLikeTheHost(xml);
        // One blob in eight lacks the terminator, so the length field reaches exactly to the end
        // of the data.
        if (random() % 8 == 0)
            blob.pop_back(); // without the final zero byte
        break;
    }
    }
    return blob;
}

// Plays a few blocks of a tone and reports the first fault.
std::string playAndCheck(MorthwickProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Counting samples from block * size keeps the 0.5-amplitude tone continuous across
            // blocks.
            const float tone = 0.5f * std::sin(0.02f * float(block * buffer.getNumSamples() + i));
            buffer.setSample(0, i, tone);
            buffer.setSample(1, i, tone);
        }
        processor.processBlock(buffer, midi);
        const float peak = peakOrInfinity(buffer, 2, buffer.getNumSamples());
        // Written as a negation so that a NaN peak fails too; the limit leaves headroom above the
        // 0.5 input.
        if (!(peak <= 1.2f))
            return "output peak " + std::to_string(peak);
    }
    return {};
}

// Counts outcomes over a run, keeping only the first failure's message and the slowest case;
// noteTime sets kind, so it must come before a case's fail calls for their messages to name that
// case.
struct FuzzTally
{
    int refused = 0, accepted = 0, failures = 0;
    std::string firstFailure, kind;
    double slowestSeconds = 0.0;
    std::string slowestCase;

    void fail(int caseNumber, const std::string& what)
    {
        // The post-increment makes only the first failure record its message.
        if (failures++ == 0)
            firstFailure = "case " + std::to_string(caseNumber) + " (" + kind + "): " + what;
    }

    void noteTime(int caseNumber, const std::string& caseKind,
                  std::chrono::steady_clock::time_point started)
    {
        kind = caseKind;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds > slowestSeconds)
        {
            slowestSeconds = seconds;
            slowestCase = "case " + std::to_string(caseNumber) + " (" + caseKind + ")";
        }
    }

    // No case may fail, and both outcomes must be well represented, or the mutations test
    // little.
    void expectSound(const char* what, int cases) const
    {
        EXPECT_EQ(failures, 0) << failures << " failures; first " << firstFailure;
        // With 3000 cases, more than 300 must be refused and more than 750 accepted.
        EXPECT_GT(refused, cases / 10);
        EXPECT_GT(accepted, cases / 4);
        std::cout << what << ": " << accepted << " accepted, " << refused << " refused; slowest "
                  << slowestSeconds << " s, " << slowestCase << "\n";
    }
};

Bytes saved(MorthwickProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* data = static_cast<const char*>(block.getData());
    // Copies the processor's saved state into a byte vector that can be damaged and fed back.
    return {data, data + block.getSize()};
}

int fuzzCases(int ordinary)
{
    // The environment variable overrides the count; text atoi cannot read gives 0.
    if (const char* text = std::getenv("MORTHWICK_FUZZ_CASES"))
        return std::atoi(text);
    return ordinary;
}
} // namespace

TEST(BadData, DamagedHostStateIsRefusedOrLeavesEverythingLegal)
{
    MorthwickProcessor processor;
    ASSERT_TRUE(prepareAsHost(processor, Layout::stereoToStereo, 48000.0, 1536));
    // The base state has program 4 with stutterOn and inputDb changed, and every case starts again
    // from it.
    processor.setCurrentProgram(4);
    setPlainValue(processor, "stutterOn", 1.0f);
    setPlainValue(processor, "inputDb", 6.0f);
    const Bytes original = saved(processor);
    // The blob must exceed 1000 bytes, so truncation and edits have room to land in the text.
    ASSERT_GT(original.size(), 1000u);

    juce::AudioBuffer<float> buffer(2, 1536);
    std::mt19937 random(424242);
    FuzzTally tally;
    const int cases = fuzzCases(3000);
    for (int c = 0; c < cases; ++c)
    {
        // Restoring the undamaged blob first keeps damage from carrying over between cases, and
        // the snapshot is taken after it.
        processor.setStateInformation(original.data(), int(original.size()));
        const ProcessorSnapshot before(processor);
        std::string kind;
        const Bytes damaged = mutateStateBlob(original, random, kind);

        const auto started = std::chrono::steady_clock::now();
        processor.setStateInformation(damaged.data(), int(damaged.size()));
        tally.noteTime(c, kind, started);

        const ProcessorSnapshot after(processor);
        // An unmoved change counter marks a refusal, and then no part of the snapshot may differ.
        if (after.changeCount == before.changeCount)
        {
            ++tally.refused;
            if (after != before)
                tally.fail(c, "refused state changed " + before.describeDifference(after));
            continue;
        }
        ++tally.accepted;
        // Acceptance must move the counter by exactly one.
        if (after.changeCount != before.changeCount + 1)
            tally.fail(c, "change counter moved by " +
                              std::to_string(after.changeCount - before.changeCount));
        if (const auto bad = findParameterOutOfRange(processor); !bad.empty())
            tally.fail(c, "parameter out of range: " + bad);
        if (processor.getProgramName(processor.getCurrentProgram()).isEmpty())
            tally.fail(c,
                       "program " + std::to_string(processor.getCurrentProgram()) + " has no name");

        // What was accepted saves and restores to itself.
        const Bytes again = saved(processor);
        processor.setStateInformation(again.data(), int(again.size()));
        const ProcessorSnapshot restored(processor);
        // Saving and restoring again counts as one more change, so the expected snapshot is the
        // accepted one with its counter one higher.
        auto expected = after;
        expected.changeCount = after.changeCount + 1;
        if (restored != expected)
            tally.fail(c, "does not restore to itself: " + expected.describeDifference(restored));

        // Sound is checked last, after the state checks, on the accepted state.
        if (const auto bad = playAndCheck(processor, buffer); !bad.empty())
            tally.fail(c, bad);
    }

    tally.expectSound("host state", cases);
}

TEST(BadData, DamagedPresetFileIsRefusedOrLeavesEverythingLegal)
{
    TemporaryHome home;
    MorthwickProcessor processor;
    ASSERT_TRUE(prepareAsHost(processor, Layout::stereoToStereo, 48000.0, 1536));
    processor.setCurrentProgram(9);
    setPlainValue(processor, "repeatOn", 1.0f);
    setPlainValue(processor, "stutterSteps", 7.0f);
    ASSERT_TRUE(processor.saveUserPreset("Fuzz Base"));
    // The saved preset's bytes become the text that every case damages.
    const auto presetFile = MorthwickProcessor::getUserPresetFile("Fuzz Base");
    juce::MemoryBlock originalData;
    ASSERT_TRUE(presetFile.loadFileAsData(originalData));
    const std::string original(static_cast<const char*>(originalData.getData()),
                               originalData.getSize());
    // This state blob is restored at the start of each case.
    const Bytes baseline = saved(processor);

    const auto damagedFile = home.folder().getChildFile("damaged.morthwick");
    juce::AudioBuffer<float> buffer(2, 1536);
    std::mt19937 random(31337);
    FuzzTally tally;
    const int cases = fuzzCases(2000);
    for (int c = 0; c < cases; ++c)
    {
        processor.setStateInformation(baseline.data(), int(baseline.size()));
        // inputDb is set after the restore to a value the check below requires a loaded preset to
        // leave alone.
        setPlainValue(processor, "inputDb", -7.5f);
        const ProcessorSnapshot before(processor);

        std::string text = original, kind;
        // One case in five flips bits in the raw text; the rest get one or two XML edits.
        if (random() % 5 == 0)
        {
            kind = "bit flips";
            for (int i = 1 + int(random() % 16); i > 0; --i)
                text[randomIndex(random, text.size())] ^= char(1 << (random() % 8));
        }
        else
            for (int edits = 1 + int(random() % 2); edits > 0; --edits)
                kind += mutateXml(text, "MorthwickPreset", random) + " ";
        // Each case writes a separate file, so the base preset is never touched.
        ASSERT_TRUE(damagedFile.replaceWithData(text.data(), text.size()));

        const auto started = std::chrono::steady_clock::now();
        const bool loaded = processor.loadUserPreset(damagedFile);
        tally.noteTime(c, kind, started);

        const ProcessorSnapshot after(processor);
        // Here refusal is judged by the load's result instead of the change counter.
        if (!loaded)
        {
            ++tally.refused;
            if (after != before)
                tally.fail(c, "refused preset changed " + before.describeDifference(after));
            continue;
        }
        ++tally.accepted;
        if (after.changeCount != before.changeCount + 1)
            tally.fail(c, "change counter moved by " +
                              std::to_string(after.changeCount - before.changeCount));
        if (after.values.at("inputDb") != -7.5f)
            tally.fail(c, "a preset changed the input gain");
        if (const auto bad = findParameterOutOfRange(processor); !bad.empty())
            tally.fail(c, "parameter out of range: " + bad);
        if (const auto bad = playAndCheck(processor, buffer); !bad.empty())
            tally.fail(c, bad);
    }

    tally.expectSound("preset files", cases);
}
