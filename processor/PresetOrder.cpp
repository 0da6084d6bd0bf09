#include "PresetOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace morthwick
{
namespace
{
using juce::juce_wchar;

bool isSpace(juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace(c);
}

// The framework starts a number where both characters are ASCII digits and reads on with its
// wide-character test.
bool startsNumber(juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isDigit(juce_wchar c)
{
    return juce::CharacterFunctions::isDigit(c);
}

// The two number comparisons of the framework's natural order: with a leading zero digit by
// digit, otherwise by length and then by the first digit that differs.
int compareDigitsFromTheLeft(const juce_wchar* a, const juce_wchar* b)
{
    for (;; ++a, ++b)
    {
        const bool digitA = isDigit(*a), digitB = isDigit(*b);
        if (!digitA && !digitB)
            return 0;
        if (!digitA)
            return -1;
        if (!digitB)
            return 1;
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
}

int compareDigitsAsNumbers(const juce_wchar* a, const juce_wchar* b)
{
    for (int bias = 0;; ++a, ++b)
    {
        const bool digitA = isDigit(*a), digitB = isDigit(*b);
        if (!digitA && !digitB)
            return bias;
        if (!digitA)
            return -1;
        if (!digitB)
            return 1;
        if (*a != *b && bias == 0)
            bias = *a < *b ? -1 : 1;
    }
}

// The framework's natural comparison, step for step, from a point both names reach together;
// firstStep is true only at their beginning, where a space in one name alone decides nothing.
int compareNaturally(const juce_wchar* a, const juce_wchar* b, bool firstStep)
{
    for (;;)
    {
        const bool spaceA = isSpace(*a), spaceB = isSpace(*b);
        if (!firstStep && spaceA != spaceB)
        {
            if (*a == 0)
                return -1;
            if (*b == 0)
                return 1;
            return spaceB ? 1 : -1;
        }
        firstStep = false;
        while (isSpace(*a))
            ++a;
        while (isSpace(*b))
            ++b;

        if (startsNumber(*a) && startsNumber(*b))
        {
            const int result = (*a == '0' || *b == '0') ? compareDigitsFromTheLeft(a, b)
                                                        : compareDigitsAsNumbers(a, b);
            if (result != 0)
                return result;
        }

        const auto ca = *a++, cb = *b++;
        if (ca == cb)
        {
            if (ca == 0)
                return 0;
            continue;
        }
        const bool alphanumericA = juce::CharacterFunctions::isLetterOrDigit(ca);
        const bool alphanumericB = juce::CharacterFunctions::isLetterOrDigit(cb);
        if (alphanumericB && !alphanumericA)
            return -1;
        if (alphanumericA && !alphanumericB)
            return 1;
        return ca < cb ? -1 : 1;
    }
}
// How many characters the two keys share from their beginning, not counting the ending zero.
// Compared a block at a time, as names in a pack may share hundreds of characters.
size_t sharedLength(const std::vector<juce_wchar>& x, const std::vector<juce_wchar>& y)
{
    constexpr size_t block = 16;
    const auto length = std::min(x.size(), y.size()) - 1;
    size_t i = 0;
    while (i + block <= length &&
           std::memcmp(x.data() + i, y.data() + i, block * sizeof(juce_wchar)) == 0)
        i += block;
    while (i < length && x[i] == y[i])
        ++i;
    return i;
}
} // namespace

PresetSortKey presetSortKey(const juce::String& name)
{
    PresetSortKey key;
    key.characters.reserve(size_t(name.length()) + 1);
    for (auto p = name.getCharPointer(); !p.isEmpty();)
        key.characters.push_back(juce::CharacterFunctions::toUpperCase(p.getAndAdvance()));
    key.characters.push_back(0);
    return key;
}

int comparePresetSortKeys(const PresetSortKey& a, const PresetSortKey& b)
{
    const auto& x = a.characters;
    const auto& y = b.characters;
    const auto shared = sharedLength(x, y);

    // The comparison reads a run of spaces or digits as one, so it starts again where the run
    // that reaches the first difference begins: both names get there in the same step.
    auto start = shared;
    while (start > 0 &&
           (isSpace(x[start - 1]) || isDigit(x[start - 1]) || startsNumber(x[start - 1])))
        --start;
    return compareNaturally(x.data() + start, y.data() + start, start == 0);
}

void sortPresetFiles(juce::Array<juce::File>& files)
{
    struct Entry
    {
        PresetSortKey key;
        int index;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i)
        entries.push_back({presetSortKey(files.getReference(i).getFileNameWithoutExtension()), i});

    // Stable, which also never reads outside the entries whatever a name pack makes of the
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b)
                     { return comparePresetSortKeys(a.key, b.key) < 0; });

    juce::Array<juce::File> sorted;
    sorted.ensureStorageAllocated(files.size());
    for (const auto& entry : entries)
        sorted.add(files.getReference(entry.index));
    files.swapWith(sorted);
}
} // namespace morthwick
