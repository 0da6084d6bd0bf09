// State blobs handed to the VST3 component's setState as they are, before any code of the
// effect's own sees them. The framework's wrapper ends each state with a trailer (a zero word, a
// private value tree, its size, then the text "JUCEPrivateData") and reads it first; a project
// file may carry any trailer at all. Each blob must leave the plug-in either holding the state it
// carries or as it was: never a crash, never half a state.

#include "HostPlugin.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace morthwick::test::vst3;
using Bytes = std::vector<uint8_t>;

constexpr int hellhound = 6;
constexpr int demon = 1;
const std::string trailerMagic = "JUCEPrivateData";

void appendInt64(Bytes& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void appendString(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The framework's compressed integer: a byte count, then the bytes, lowest first.
void appendCompressedInt(Bytes& bytes, uint32_t value)
{
    Bytes digits;
    for (; value > 0; value >>= 8)
        digits.push_back(uint8_t(value));
    bytes.push_back(uint8_t(digits.size()));
    bytes.insert(bytes.end(), digits.begin(), digits.end());
}

// A private tree with no properties and a chain of `depth` children below the root.
Bytes deepPrivateTree(int depth)
{
    Bytes tree;
    appendString(tree, trailerMagic);
    appendCompressedInt(tree, 0);
    for (int level = 0; level < depth; ++level)
    {
        appendCompressedInt(tree, 1);
        appendString(tree, "x");
        appendCompressedInt(tree, 0);
    }
    appendCompressedInt(tree, 0);
    return tree;
}

// A private tree whose root carries `count` properties of distinct names, each a true value.
Bytes widePrivateTree(int count)
{
    Bytes tree;
    appendString(tree, trailerMagic);
    appendCompressedInt(tree, uint32_t(count));
    for (int i = 0; i < count; ++i)
    {
        appendString(tree, "name" + std::to_string(i));
        appendCompressedInt(tree, 1);
        tree.push_back(2);
    }
    appendCompressedInt(tree, 0);
    return tree;
}

struct StateTrailerTest : ::testing::Test
{
    PluginModule module;
    HostApplication hostApplication;
    std::unique_ptr<Instance> plugin;
    vst::ParamID programID = vst::kNoParamId;
    std::vector<vst::ParamID> ids;
    Bytes body; // the state without the wrapper's trailer
    Values atHellhound, atDemon;

    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << "the bundle's library did not load";
        plugin = std::make_unique<Instance>(*module.factory, &hostApplication);
        ASSERT_TRUE(plugin->isValid());
        ids = plugin->ownParameterIDs();
        programID = plugin->programParameterID();
        ASSERT_NE(programID, vst::kNoParamId);

        choose(hellhound);
        atHellhound = values();
        const auto state = currentState();
        const auto trailerStart = state.size() - trailerMagic.size() - 8;
        ASSERT_EQ(std::string(state.end() - long(trailerMagic.size()), state.end()), trailerMagic);
        uint64_t privateSize = 0;
        std::memcpy(&privateSize, state.data() + trailerStart, 8);
        ASSERT_LE(privateSize + 8, trailerStart);
        body.assign(state.begin(), state.begin() + long(trailerStart - privateSize - 8));

        choose(demon);
        atDemon = values();
        ASSERT_NE(atHellhound.at(ids[1]), atDemon.at(ids[1])) << "the programs differ in pitch";
    }

    void TearDown() override { plugin.reset(); }

    void choose(int program) { plugin->controller->setParamNormalized(programID, program / 16.0); }

    Values values() const
    {
        Values result;
        for (auto id : ids)
            result[id] = plugin->controller->getParamNormalized(id);
        return result;
    }

    Bytes currentState() const
    {
        auto stream = owned(new MemoryStream());
        EXPECT_EQ(plugin->component->getState(stream), kResultOk);
        int64 size = 0;
        stream->seek(0, IBStream::kIBSeekEnd, &size);
        Bytes bytes(static_cast<size_t>(size));
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        int32 read = 0;
        stream->read(bytes.data(), int32(bytes.size()), &read);
        return bytes;
    }

    // Hands the blob to setState at Demon; the plug-in must end at Hellhound or at Demon.
    // Returns whether it loaded.
    bool restore(const Bytes& blob, const std::string& what)
    {
        choose(demon);
        auto stream = owned(new MemoryStream());
        int32 written = 0;
        stream->write(const_cast<uint8_t*>(blob.data()), int32(blob.size()), &written);
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        plugin->component->setState(stream);
        const auto after = values();
        if (after == atHellhound)
            return true;
        EXPECT_EQ(after, atDemon) << what
                                  << ": the plug-in holds neither the state nor what it had";
        return false;
    }

    Bytes withTrailer(const Bytes& privateTree, uint64_t declaredSize) const
    {
        Bytes blob = body;
        appendInt64(blob, 0);
        blob.insert(blob.end(), privateTree.begin(), privateTree.end());
        appendInt64(blob, declaredSize);
        blob.insert(blob.end(), trailerMagic.begin(), trailerMagic.end());
        return blob;
    }
};

TEST_F(StateTrailerTest, AnyTrailerLeavesTheStateItCarries)
{
    Bytes bypassTree;
    appendString(bypassTree, trailerMagic);
    appendCompressedInt(bypassTree, 1);
    appendString(bypassTree, "Bypass");
    appendCompressedInt(bypassTree, 1);
    bypassTree.push_back(3);
    appendCompressedInt(bypassTree, 0);
    const auto rest = uint64_t(body.size() + 8 + bypassTree.size());
    const auto deep = deepPrivateTree(400000);
    const auto wide = widePrivateTree(200000);
    Bytes garbage(4096);
    std::mt19937 random(7);
    for (auto& byte : garbage)
        byte = uint8_t(random());

    const struct
    {
        const char* what;
        Bytes blob;
    } cases[] = {
        {"a sound trailer", withTrailer(bypassTree, bypassTree.size())},
        {"size larger than the rest", withTrailer(bypassTree, 0x10000000)},
        {"size equal to the rest", withTrailer(bypassTree, rest)},
        {"size one more than the rest", withTrailer(bypassTree, rest + 1)},
        {"size smaller than the tree", withTrailer(bypassTree, bypassTree.size() - 3)},
        {"size zero", withTrailer(bypassTree, 0)},
        {"size negative", withTrailer(bypassTree, uint64_t(-1))},
        {"size huge", withTrailer(bypassTree, uint64_t(1) << 62)},
        {"a private tree 400,000 levels deep", withTrailer(deep, deep.size())},
        {"a private tree of 200,000 distinct names", withTrailer(wide, wide.size())},
        {"garbage as the private tree", withTrailer(garbage, garbage.size())},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(restore(c.blob, c.what)) << c.what << ": the state did not load";
}

TEST_F(StateTrailerTest, ATrailerWithNothingBeforeItLeavesThePluginAsItWas)
{
    // 23 bytes: a size far beyond the blob and the magic text.
    Bytes blob;
    appendInt64(blob, 0x10000000);
    blob.insert(blob.end(), trailerMagic.begin(), trailerMagic.end());
    ASSERT_EQ(blob.size(), 23u);
    EXPECT_FALSE(restore(blob, "23 bytes"));
}

// The framing of a real state mutated at random: the binary XML's header at the front, the
// trailer at the back. Each mutation loads whole or is refused whole.
TEST_F(StateTrailerTest, MutatedFramingLoadsOrIsRefusedWhole)
{
    choose(hellhound);
    const auto state = currentState();
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round)
    {
        auto blob = state;
        const int mutations = 1 + int(random() % 4);
        for (int m = 0; m < mutations; ++m)
        {
            const bool atFront = random() % 2 == 0;
            const auto span = size_t(atFront ? 8 : 40);
            const auto offset = atFront ? random() % span : blob.size() - 1 - random() % span;
            blob[offset] = uint8_t(random());
        }
        restore(blob, "mutation round " + std::to_string(round));
    }
}
} // namespace
