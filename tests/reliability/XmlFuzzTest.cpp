// Mutation fuzzing of the XML reader behind host states and preset files. Real documents (a
// saved state and a saved preset) are damaged at the level of their text: bytes inserted,
// deleted and flipped, pieces of the document copied elsewhere, and the tokens an XML reader
// must keep track of spliced in (quotes, instructions, comments, CDATA, references, deep
// nests). Each one goes through setStateInformation or loadUserPreset, as a host or the window
// would send it. The test fails on a crash, on a sanitizer report (it runs under
// AddressSanitizer in CI), when one document does not come back within a minute (a watchdog
// thread takes it for a hang, stops the program and says which), or when a refused document
// changed anything. How fast the documents go is reported, never judged.
//
// MORTHWICK_XML_FUZZ_CASES sets the number of documents, MORTHWICK_XML_FUZZ_SEED the seed.

#include "HostileDocuments.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

using namespace morthwick::test;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr long long hangMilliseconds = 60000;

// What is being parsed, for the watchdog and for a crash report.
struct CaseInProgress
{
    std::atomic<long long> startedAt{0}; // steady-clock milliseconds; 0 when idle
    std::string description;
    std::string input;
    juce::File dumpFile;

    void dump() const
    {
        std::fprintf(stderr, "\nXML fuzz: %s\nThe input is in %s\n", description.c_str(),
                     dumpFile.getFullPathName().toRawUTF8());
        if (auto* file = std::fopen(dumpFile.getFullPathName().toRawUTF8(), "wb"))
        {
            std::fwrite(input.data(), 1, input.size(), file);
            std::fclose(file);
        }
    }
};

CaseInProgress& current()
{
    static CaseInProgress inProgress;
    return inProgress;
}

long long nowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// A sanitizer's report can take longer than a second to write; the program ends after it.
bool sanitizerIsReporting()
{
#if defined(__SANITIZE_ADDRESS__)
    return __asan_report_present() != 0;
#else
    return false;
#endif
}

// Stops the whole program when one document has not come back after a minute: a parser caught
// in a loop never returns, so the test cannot fail any other way. A document that is only slow
// (a busy machine, the sanitizers) comes back well within that.
class Watchdog
{
public:
    Watchdog()
        : thread(
              [this]
              {
                  while (!stopping)
                  {
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      const auto started = current().startedAt.load();
                      if (started != 0 && nowMilliseconds() - started > hangMilliseconds &&
                          !sanitizerIsReporting())
                      {
                          std::fprintf(stderr,
                                       "\nXML fuzz: one document has not come back after %lld s\n",
                                       hangMilliseconds / 1000);
                          current().dump();
                          std::fflush(stderr);
                          std::abort();
                      }
                  }
              })
    {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback([] { current().dump(); });
#endif
    }
    ~Watchdog()
    {
        stopping = true;
        thread.join();
    }

private:
    std::atomic<bool> stopping{false};
    std::thread thread;
};

const char* const tokens[] = {
    "\"",   "'",    "<?",           "?>",        "<!--", "-->", "<![CDATA[", "]]>",   "<![CDA",
    "&#",   "&#x",  "&#1234567890", "&",         ";",    "<",   ">",         "/>",    "</",
    "=",    " ",    "\r\n",         "<!DOCTYPE", "<!",   "<a>", "</a>",      "<?a?>", "<?xml ",
    "\x01", "\xc3", "\xff",         "&amp;",     "a=\"", "=\"", "<a b=\"",   "\"/>",
};

size_t randomIndex(std::mt19937& random, size_t size)
{
    return size == 0 ? 0 : size_t(random() % size);
}

// One edit of the text; returns its name.
const char* mutate(std::string& text, std::mt19937& random)
{
    switch (random() % 8)
    {
    case 0:
    case 1:
    {
        const std::string token = tokens[randomIndex(random, std::size(tokens))];
        text.insert(randomIndex(random, text.size() + 1), token);
        return "token";
    }
    case 2:
    {
        const size_t at = randomIndex(random, text.size());
        text.erase(at, 1 + random() % 16);
        return "delete";
    }
    case 3:
        for (int i = int(random() % 4); i >= 0 && !text.empty(); --i)
            text[randomIndex(random, text.size())] ^= char(1 << (random() % 8));
        return "flip";
    case 4:
    {
        // A piece of the document copied elsewhere: whole tags, half tags, quoted values.
        const size_t from = randomIndex(random, text.size());
        const size_t length = std::min(text.size() - from, size_t(1 + random() % 64));
        const std::string piece = text.substr(from, length);
        text.insert(randomIndex(random, text.size() + 1), piece);
        return "splice";
    }
    case 5:
    {
        static constexpr size_t depths[] = {40, 1000, 30000, 300000};
        const size_t depth = depths[randomIndex(random, std::size(depths))];
        const bool closed = random() % 2 == 0;
        std::string nest;
        nest.reserve(depth * 7);
        for (size_t i = 0; i < depth; ++i)
            nest += "<a>";
        if (closed)
            for (size_t i = 0; i < depth; ++i)
                nest += "</a>";
        text.insert(randomIndex(random, text.size() + 1), nest);
        return closed ? "closed nest" : "open nest";
    }
    case 6:
        text.resize(randomIndex(random, text.size()));
        return "cut";
    default:
    {
        const size_t at = randomIndex(random, text.size() + 1);
        text.insert(at, 1, char(random()));
        return "byte";
    }
    }
}

unsigned environmentNumber(const char* name, unsigned ordinary)
{
    if (const char* text = std::getenv(name))
        return unsigned(std::strtoul(text, nullptr, 10));
    return ordinary;
}
} // namespace

TEST(XmlFuzz, DamagedStatesAndPresetsNeverCrashOrHang)
{
    TemporaryHome home;
    MorthwickProcessor processor;
    processor.setCurrentProgram(6);
    setPlainValue(processor, "stutterOn", 1.0f);
    setPlainValue(processor, "pitch", -3.0f);
    ASSERT_TRUE(processor.saveUserPreset("Fuzz Seed"));
    const auto seedFile = MorthwickProcessor::getUserPresetFile("Fuzz Seed");
    const auto presetSeed = seedFile.loadFileAsString().toStdString();
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const std::string stateSeed(static_cast<const char*>(saved.getData()) + 8, saved.getSize() - 9);
    ASSERT_GT(presetSeed.size(), 1000u);
    ASSERT_GT(stateSeed.size(), 1000u);

    const auto cases = environmentNumber("MORTHWICK_XML_FUZZ_CASES", 1500);
    const auto seed = environmentNumber("MORTHWICK_XML_FUZZ_SEED", 20261216);
    std::mt19937 random(seed);
    const auto damagedFile = home.folder().getChildFile("Damaged.morthwick");
    current().dumpFile = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                             .getSiblingFile("xml-fuzz-input.txt");
    Watchdog watchdog;

    int accepted = 0, refused = 0, failures = 0;
    double slowest = 0.0;
    std::string firstFailure, slowestCase;
    const auto started = Clock::now();
    for (unsigned c = 0; c < cases; ++c)
    {
        const bool asState = c % 2 == 0;
        std::string text = asState ? stateSeed : presetSeed;
        std::string kinds;
        for (int edits = 1 + int(random() % 4); edits > 0; --edits)
            kinds += std::string(mutate(text, random)) + " ";
        auto& inProgress = current();
        inProgress.description = "seed " + std::to_string(seed) + ", case " + std::to_string(c) +
                                 (asState ? " (host state: " : " (preset file: ") + kinds + ")";
        inProgress.input = text;
        if (!asState)
        {
            ASSERT_TRUE(damagedFile.replaceWithData(text.data(), text.size()));
        }
        const ProcessorSnapshot before(processor);

        const auto caseStarted = Clock::now();
        inProgress.startedAt = nowMilliseconds();
        bool loaded = false;
        if (asState)
        {
            const auto block = wrapAsHostState(text);
            processor.setStateInformation(block.getData(), int(block.getSize()));
            loaded = processor.changeCounter.load() != before.changeCount;
        }
        else
            loaded = processor.loadUserPreset(damagedFile);
        inProgress.startedAt = 0;
        const double seconds = std::chrono::duration<double>(Clock::now() - caseStarted).count();
        if (seconds > slowest)
        {
            slowest = seconds;
            slowestCase = inProgress.description;
        }

        const auto fail = [&](const std::string& what)
        {
            if (failures++ == 0)
                firstFailure = inProgress.description + ": " + what;
        };
        if (!loaded)
        {
            ++refused;
            if (const ProcessorSnapshot after(processor); after != before)
                fail("a refused document changed " + before.describeDifference(after));
            continue;
        }
        ++accepted;
        if (const auto bad = findParameterOutOfRange(processor); !bad.empty())
            fail("parameter out of range: " + bad);
        // Back to the seed, so damage does not pile up across documents.
        processor.setStateInformation(saved.getData(), int(saved.getSize()));
    }

    EXPECT_EQ(failures, 0) << failures << " failures; first " << firstFailure;
    // Both outcomes must occur often, or the mutations test little: most damage makes a
    // document ill-formed, but a good share leaves it readable.
    EXPECT_GT(refused, int(cases) / 4);
    EXPECT_GT(accepted, int(cases) / 25);
    std::cout << cases << " documents (seed " << seed << ") in "
              << std::chrono::duration<double>(Clock::now() - started).count() << " s: " << accepted
              << " accepted, " << refused << " refused; slowest " << slowest << " s, "
              << slowestCase << "\n";
}
