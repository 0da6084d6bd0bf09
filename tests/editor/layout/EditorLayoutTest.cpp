// Where the window puts every control and area: the worked example at the default size, a
// larger size worked out by hand, and sizes so small that the rows get nothing.

#include "WindowUnderTest.h"

#include <gtest/gtest.h>

using namespace window_test;
using Rect = juce::Rectangle<int>;

namespace
{
// One checked placement: a name used in the failure message, where the piece ended up, and where
// it should be.
struct Placed
{
    const char* what;
    Rect actual;
    Rect expected;
};

// Uses EXPECT rather than ASSERT, so every wrong row in a table is reported, not just the first
// one.
void expectPlaced(const std::vector<Placed>& table)
{
    for (const auto& row : table)
        EXPECT_EQ(row.actual, row.expected) << row.what << ": " << row.actual.toString();
}

// All direct children that occupy space, with what they are.
std::vector<std::pair<juce::String, juce::Component*>> placedChildren(MorthwickEditor& editor)
{
    // Every direct child is collected with no filter on size. Each is named by its dynamic type
    // (the typeid string is implementation-defined) plus its child index, and for labels also
    // their text.
    std::vector<std::pair<juce::String, juce::Component*>> children;
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        auto* child = editor.getChildComponent(i);
        auto name = juce::String(typeid(*child).name()) + " #" + juce::String(i);
        if (auto* label = dynamic_cast<juce::Label*>(child))
            name << " " << label->getText();
        children.emplace_back(name, child);
    }
    return children;
}

// Checks each child against the window's local bounds and each unordered pair once (b > a).
// Rectangles that only share an edge do not intersect, so knobs laid side by side, such as 825 +
// 91 = 916 for the next one, pass.
void expectNoOverlapsAndInside(MorthwickEditor& editor)
{
    const auto children = placedChildren(editor);
    for (size_t a = 0; a < children.size(); ++a)
    {
        const auto boundsA = children[a].second->getBounds();
        EXPECT_TRUE(editor.getLocalBounds().contains(boundsA))
            << children[a].first << " " << boundsA.toString();
        for (size_t b = a + 1; b < children.size(); ++b)
            EXPECT_FALSE(boundsA.intersects(children[b].second->getBounds()))
                << children[a].first << " " << boundsA.toString() << " overlaps "
                << children[b].first << " " << children[b].second->getBounds().toString();
    }
}
} // namespace

// At 1180 x 850 the eyes sit 4 px inside their panel (14 + 4, 10 + 4). The preset buttons run left
// to right with 6 px gaps: 912 + 36 + 6 = 954, 954 + 36 + 6 = 996, 996 + 86 + 6 = 1088. DELETE
// then ends at 1166, the preset panel's right edge, 912 + 254.
TEST(EditorLayout, WorkedExampleHeaderAndPresetBar)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    expectPlaced({
        {"eyesPanel", in.eyesPanel(), {14, 10, 262, 100}},
        {"eyes", in.eyes().getBounds(), {18, 14, 254, 96}},
        {"titleArea", in.titleArea(), {292, 8, 330, 70}},
        {"emblemPanel", in.emblemPanel(), {636, 14, 262, 88}},
        {"emblemArea", in.emblemArea(), {644, 20, 76, 76}},
        {"presetPanel", in.presetPanel(), {912, 14, 254, 88}},
        {"presetBox", in.presetBox().getBounds(), {912, 36, 254, 28}},
        {"<", in.prevPresetButton().getBounds(), {912, 72, 36, 28}},
        {">", in.nextPresetButton().getBounds(), {954, 72, 36, 28}},
        {"SAVE", in.savePresetButton().getBounds(), {996, 72, 86, 28}},
        {"DELETE", in.deletePresetButton().getBounds(), {1088, 72, 78, 28}},
        {"dividerStrip", in.dividerStrip(), {0, 118, 1180, 12}},
        {"rackLabelArea", in.rackLabelArea(), {12, 636, 1156, 16}},
    });
}

// Where the backdrop letters its captions and name block, and what the flickering title covers.
TEST(EditorLayout, WorkedExampleLetteringAreas)
{
    // These areas are read straight from computeWindowLayout, with no window. The preset caption
    // sits 2 px right of its panel (912 to 914), and the rack caption 4 px right of the rack label
    // band (12 to 16), at the same y.
    const auto layout = computeWindowLayout(1180, 850);
    expectPlaced({
        // The title, grown 4 px left and up, 8 px wider and 22 px taller for its offset copy
        // and drips.
        {"titleFlickerArea", layout.titleFlickerArea, {288, 4, 338, 92}},
        {"taglineArea", layout.taglineArea, {296, 90, 330, 14}},
        // The name block starts 8 px right of the emblem and ends 10 px inside its panel.
        {"nameLine", layout.nameLine, {728, 25, 160, 28}},
        {"subtitleLine", layout.subtitleLine, {728, 52, 160, 20}},
        {"sloganLine", layout.sloganLine, {729, 74, 160, 14}},
        {"presetCaption", layout.presetCaption, {914, 14, 120, 16}},
        {"rackCaption", layout.rackCaption, {16, 636, 200, 16}},
    });
}

TEST(EditorLayout, WorkedExampleSections)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    struct Row
    {
        const char* title;
        Rect bounds;
        Rect box; // empty: the section has no choice box
        Rect firstLabel;
        Rect firstSlider;
    };
    // The three rows start at y 140, 306 and 472: 158 tall plus an 8 px gap. Each row spans 1156
    // px, for example 434 + 8 + 407 + 8 + 299. The first label is 10 px in from its section and 30
    // px down, with the 100 px slider directly under its 18 px label. Each choice box ends 12 px
    // inside its section's right edge, for DISTORT 203 + 232 - 12 = 423 = 323 + 100.
    const Row table[] = {
        {"VOICE", {12, 140, 434, 158}, {}, {22, 170, 138, 18}, {22, 188, 138, 100}},
        {"LAYER", {454, 140, 407, 158}, {}, {464, 170, 129, 18}, {464, 188, 129, 100}},
        {"DEMON", {869, 140, 299, 158}, {}, {879, 170, 139, 18}, {879, 188, 139, 100}},
        {"RING MOD", {12, 306, 183, 158}, {}, {22, 336, 81, 18}, {22, 354, 81, 100}},
        {"DISTORT",
         {203, 306, 232, 158},
         {323, 312, 100, 22},
         {213, 336, 212, 18},
         {213, 354, 212, 100}},
        {"FILTER",
         {443, 306, 248, 158},
         {579, 312, 100, 22},
         {453, 336, 114, 18},
         {453, 354, 114, 100}},
        {"WOBBLE", {699, 306, 108, 158}, {}, {709, 336, 88, 18}, {709, 354, 88, 100}},
        {"IN / OUT", {815, 306, 353, 158}, {}, {825, 336, 91, 18}, {825, 354, 91, 100}},
        {"LEGION", {12, 472, 204, 158}, {}, {22, 502, 92, 18}, {22, 520, 92, 100}},
        {"REVERSE", {224, 472, 204, 158}, {}, {234, 502, 92, 18}, {234, 520, 92, 100}},
        {"DELAY",
         {436, 472, 306, 158},
         {630, 478, 100, 22},
         {446, 502, 95, 18},
         {446, 520, 95, 100}},
        {"REVERB", {750, 472, 204, 158}, {}, {760, 502, 92, 18}, {760, 520, 92, 100}},
        {"LO-FI", {962, 472, 206, 158}, {}, {972, 502, 93, 18}, {972, 520, 93, 100}},
    };
    auto& sections = in.sections();
    // Both sizes are asserted before the loop, so indexing the table and the layout's sections by
    // i stays in range.
    ASSERT_EQ(sections.size(), std::size(table));
    ASSERT_EQ(in.layout().sections.size(), std::size(table));
    for (size_t i = 0; i < sections.size(); ++i)
    {
        SCOPED_TRACE(table[i].title);
        auto& section = sections[i];
        EXPECT_STREQ(section.entry->title, table[i].title);
        EXPECT_EQ(in.layout().sections[i].bounds, table[i].bounds);
        // An empty box column requires no choice box. An unexpected box therefore fails the first
        // branch, and a missing one is reported without dereferencing null.
        if (table[i].box.isEmpty())
            EXPECT_EQ(section.choiceBox, nullptr);
        else if (section.choiceBox != nullptr)
            EXPECT_EQ(section.choiceBox->getBounds(), table[i].box);
        else
            ADD_FAILURE() << "no choice box";
        // Stops the test before knobs[0] could be read from an empty list.
        ASSERT_FALSE(section.knobs.empty());
        EXPECT_EQ(section.knobs[0]->label.getBounds(), table[i].firstLabel);
        EXPECT_EQ(section.knobs[0]->slider.getBounds(), table[i].firstSlider);
    }
    // The meter ends 10 px inside the IN / OUT section (1168 - 10 = 1158) and starts at the height
    // of its first label, y 336.
    EXPECT_EQ(in.meterArea(), Rect(1104, 336, 54, 118));

    // Later knobs follow the first with no gap, each one cell wide.
    auto& inOut = sections[7].knobs;
    // Each following knob starts where the previous one ended: 825 + 91 = 916, then 916 + 91 =
    // 1007.
    EXPECT_EQ(inOut[1]->slider.getBounds(), Rect(916, 354, 91, 100));
    EXPECT_EQ(inOut[2]->slider.getBounds(), Rect(1007, 354, 91, 100));
}

TEST(EditorLayout, WorkedExamplePerformanceStrip)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    auto& modules = in.modules();
    // The strip runs from y 652 to 838, 12 px above the window's bottom. Its widths 425 + 148 +
    // 189 + 180 + 182 plus four 8 px gaps fill the same 1156 px as the rows.
    const Rect moduleBounds[] = {{12, 652, 425, 186},
                                 {445, 652, 148, 186},
                                 {601, 652, 189, 186},
                                 {798, 652, 180, 186},
                                 {986, 652, 182, 186}};
    // Each power button is 5 px below its module's top and ends 10 px inside its right edge: 12 +
    // 425 - 10 = 427 = 371 + 56.
    const Rect powerButtons[] = {{371, 657, 56, 22},
                                 {527, 657, 56, 22},
                                 {724, 657, 56, 22},
                                 {912, 657, 56, 22},
                                 {1102, 657, 56, 22}};
    ASSERT_EQ(in.layout().modules.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(modules[i].entry->title);
        EXPECT_EQ(in.layout().modules[i].bounds, moduleBounds[i]);
        EXPECT_EQ(modules[i].powerButton.getBounds(), powerButtons[i]);
    }

    // In STUTTER's header, TAILS, the rate box and the power button are 8 px apart: 209 + 68 + 8 =
    // 285, and 285 + 78 + 8 = 371. The steps form two rows of eight, and the second row starts at
    // 700 + 54 + 2 = 756. The REPEAT and TAPE knobs are inset 10 px from their module, so REPEAT
    // is 148 - 20 = 128 wide, and both sliders end at 828, 10 px above the module's bottom.
    expectPlaced({
        {"stutter rate", in.stutterRateBox().getBounds(), {285, 657, 78, 22}},
        {"TAILS", in.tailsButton().getBounds(), {209, 657, 68, 22}},
        {"stepGridArea", in.stepGridArea(), {220, 700, 207, 112}},
        {"step 0", in.stepButtons()[0].getBounds(), {218, 700, 23, 54}},
        {"step 4", in.stepButtons()[4].getBounds(), {321, 700, 23, 54}},
        {"step 8", in.stepButtons()[8].getBounds(), {218, 756, 23, 54}},
        {"step 15", in.stepButtons()[15].getBounds(), {396, 756, 23, 54}},
        {"repeat length", in.repeatLengthBox().getBounds(), {459, 684, 120, 22}},
        {"REPEAT label", modules[1].knobs[0]->label.getBounds(), {455, 710, 128, 16}},
        {"REPEAT slider", modules[1].knobs[0]->slider.getBounds(), {455, 726, 128, 102}},
        {"TAPE label", modules[2].knobs[0]->label.getBounds(), {611, 684, 169, 16}},
        {"TAPE slider", modules[2].knobs[0]->slider.getBounds(), {611, 700, 169, 128}},
    });

    // STUTTER: three knobs 63 px wide from x 22; FREEZE 80 px from 808; DIVE 81 px from 996.
    struct KnobRow
    {
        size_t module;
        int x;
        int width;
    };
    // The k-th knob of a row starts at row.x + k * row.width; for example, FREEZE's second knob
    // starts at 808 + 80 = 888.
    for (const auto& row : {KnobRow{0, 22, 63}, KnobRow{3, 808, 80}, KnobRow{4, 996, 81}})
    {
        const auto& knobs = modules[row.module].knobs;
        for (size_t k = 0; k < knobs.size(); ++k)
        {
            SCOPED_TRACE(juce::String(modules[row.module].entry->title) + " knob " +
                         juce::String(int(k)));
            const int x = row.x + int(k) * row.width;
            EXPECT_EQ(knobs[k]->label.getBounds(), Rect(x, 684, row.width, 16));
            EXPECT_EQ(knobs[k]->slider.getBounds(), Rect(x, 700, row.width, 128));
        }
    }
}

// The window holds the layout computed from its size and puts every child where it says.
TEST(EditorLayout, ChildrenSitWhereTheLayoutOfTheWindowsSizePutsThem)
{
    // The same window is resized to each size in turn, including one smaller than the default. The
    // layout it holds must equal a fresh computation; if that assertion fails, the whole test ends
    // there.
    WindowUnderTest window;
    auto& in = window.inspector;
    for (const auto& size :
         {juce::Point<int>{1180, 850}, juce::Point<int>{1400, 1000}, juce::Point<int>{700, 500}})
    {
        SCOPED_TRACE(size.toString());
        window.editor->setSize(size.x, size.y);
        const auto layout = computeWindowLayout(size.x, size.y);
        ASSERT_TRUE(in.layout() == layout);

        std::vector<Placed> table = {
            {"eyes", in.eyes().getBounds(), layout.eyes},
            {"presetBox", in.presetBox().getBounds(), layout.presetBox},
            {"<", in.prevPresetButton().getBounds(), layout.previousPresetButton},
            {">", in.nextPresetButton().getBounds(), layout.nextPresetButton},
            {"SAVE", in.savePresetButton().getBounds(), layout.savePresetButton},
            {"DELETE", in.deletePresetButton().getBounds(), layout.deletePresetButton},
            {"TAILS", in.tailsButton().getBounds(), layout.tailsButton},
        };
        // A fatal assertion inside the lambda only returns from the lambda. A knob-count mismatch
        // is recorded, that group's rows are skipped, and the remaining groups are still checked.
        const auto addKnobs = [&](const std::vector<EditorInspector::Knob*>& knobs,
                                  const std::vector<KnobCell>& cells)
        {
            ASSERT_EQ(knobs.size(), cells.size());
            for (size_t k = 0; k < knobs.size(); ++k)
            {
                table.push_back({"caption", knobs[k]->label.getBounds(), cells[k].caption});
                table.push_back({"slider", knobs[k]->slider.getBounds(), cells[k].slider});
            }
        };
        for (size_t i = 0; i < in.sections().size(); ++i)
        {
            const auto& section = in.sections()[i];
            addKnobs(section.knobs, layout.sections[i].knobs);
            // Choice boxes are compared only where the section or module has one.
            if (section.choiceBox != nullptr)
                table.push_back({section.entry->title, section.choiceBox->getBounds(),
                                 layout.sections[i].choiceBox});
        }
        for (size_t i = 0; i < in.modules().size(); ++i)
        {
            const auto& module = in.modules()[i];
            addKnobs(module.knobs, layout.modules[i].knobs);
            table.push_back({module.entry->title, module.powerButton.getBounds(),
                             layout.modules[i].powerButton});
            if (module.choiceBox != nullptr)
                table.push_back({module.entry->title, module.choiceBox->getBounds(),
                                 layout.modules[i].choiceBox});
        }
        for (size_t k = 0; k < in.stepButtons().size(); ++k)
            table.push_back({"step", in.stepButtons()[k].getBounds(), layout.stepButtons[k]});
        expectPlaced(table);
    }
}

// Only the size decides the layout.
TEST(EditorLayout, SameSizeSameLayoutAndEverySizeItsOwn)
{
    // The layout depends only on the two sizes: the same size compares equal, and one pixel more
    // in either direction does not.
    EXPECT_TRUE(computeWindowLayout(1180, 850) == computeWindowLayout(1180, 850));
    EXPECT_TRUE(computeWindowLayout(1180, 850) != computeWindowLayout(1181, 850));
    EXPECT_TRUE(computeWindowLayout(1180, 850) != computeWindowLayout(1180, 851));
    // Moving a single nested knob cell by one pixel must make the layouts unequal, so the
    // comparison reaches every knob cell, including those inside modules.
    auto moved = computeWindowLayout(1180, 850);
    moved.modules[4].knobs[1].slider.translate(1, 0);
    EXPECT_TRUE(moved != computeWindowLayout(1180, 850));
}

TEST(EditorLayout, NothingOverlapsOrLeavesTheWindowAtTheDefaultSize)
{
    WindowUnderTest window;
    expectNoOverlapsAndInside(*window.editor);
}

// 1400 x 1000, worked out by hand: body (12, 140, 1376, 848); strip 186 px at the bottom,
// label band 22 px above it; rows (640 - 16) / 3 = 208 px.
TEST(EditorLayout, LargerWindowWorkedByHand)
{
    // The wider window goes mainly to SAVE, which grows from 86 to 306 px. DELETE keeps 78 px and
    // stays against the preset panel's right edge, 912 + 474 = 1386. The rack label band ends
    // where the strip starts, 1000 - 12 - 186 = 802.
    WindowUnderTest window;
    window.editor->setSize(1400, 1000);
    auto& in = window.inspector;
    expectPlaced({
        {"presetPanel", in.presetPanel(), {912, 14, 474, 88}},
        {"presetBox", in.presetBox().getBounds(), {912, 36, 474, 28}},
        {"SAVE", in.savePresetButton().getBounds(), {996, 72, 306, 28}},
        {"DELETE", in.deletePresetButton().getBounds(), {1308, 72, 78, 28}},
        {"dividerStrip", in.dividerStrip(), {0, 118, 1400, 12}},
        {"rackLabelArea", in.rackLabelArea(), {12, 786, 1376, 16}},
        // Row 1: available 1360; 1360 * 3.2 / 8.4 = 518.1, 1360 * 3 / 8.4 = 485.7, the rest 357.
        {"VOICE", in.layout().sections[0].bounds, {12, 140, 518, 208}},
        {"LAYER", in.layout().sections[1].bounds, {538, 140, 485, 208}},
        {"DEMON", in.layout().sections[2].bounds, {1031, 140, 357, 208}},
        // Row 3: weights 2, 2, 3, 2, 2 of 11 over 1344: 244, 244, 366, 244, the rest 246.
        {"LEGION", in.layout().sections[8].bounds, {12, 572, 244, 208}},
        {"DELAY", in.layout().sections[10].bounds, {516, 572, 366, 208}},
        {"LO-FI", in.layout().sections[12].bounds, {1142, 572, 246, 208}},
        {"DELAY box", in.delayTypeBox().getBounds(), {770, 578, 100, 22}},
        // VOICE content 498 wide: three knobs of 166, caption 18, slider 208 - 40 - 18 = 150.
        {"VOICE knob 2", in.sections()[0].knobs[2]->slider.getBounds(), {354, 188, 166, 150}},
        // Strip: 1344 over 12.15; STUTTER 1344 * 4.6 / 12.15 = 508.8.
        {"STUTTER", in.layout().modules[0].bounds, {12, 802, 508, 186}},
        {"STUTTER power", in.modules()[0].powerButton.getBounds(), {454, 807, 56, 22}},
        // Grid: K = (22, 834, 488, 144); after 190 + 8 px: (220, 834, 290, 144), limited to 112.
        {"stepGridArea", in.stepGridArea(), {220, 850, 290, 112}},
        {"step 4", in.stepButtons()[4].getBounds(), {365, 850, 34, 54}},
    });
    // The larger size must also keep every child inside the window and clear of the others.
    expectNoOverlapsAndInside(*window.editor);
}

TEST(EditorLayout, VerySmallWindowsGiveNoNegativeSizes)
{
    WindowUnderTest window;
    auto& in = window.inspector;
    // The sizes include 0 x 0 and a full-width window too short for the rows. Every named area,
    // every section and module, and every child must have a width and height of at least zero.
    for (const auto& size : {juce::Point<int>{300, 200}, juce::Point<int>{40, 30},
                             juce::Point<int>{0, 0}, juce::Point<int>{1180, 300}})
    {
        window.editor->setSize(size.x, size.y);
        SCOPED_TRACE(size.toString());

        std::vector<std::pair<juce::String, Rect>> areas = {
            {"eyesPanel", in.eyesPanel()},         {"titleArea", in.titleArea()},
            {"emblemPanel", in.emblemPanel()},     {"emblemArea", in.emblemArea()},
            {"presetPanel", in.presetPanel()},     {"dividerStrip", in.dividerStrip()},
            {"rackLabelArea", in.rackLabelArea()}, {"meterArea", in.meterArea()},
            {"stepGridArea", in.stepGridArea()},
        };
        for (size_t i = 0; i < in.layout().sections.size(); ++i)
            areas.emplace_back(in.sections()[i].entry->title, in.layout().sections[i].bounds);
        for (size_t i = 0; i < in.layout().modules.size(); ++i)
            areas.emplace_back(in.modules()[i].entry->title, in.layout().modules[i].bounds);
        for (int i = 0; i < window.editor->getNumChildComponents(); ++i)
            areas.emplace_back("child " + juce::String(i),
                               window.editor->getChildComponent(i)->getBounds());

        for (const auto& [name, area] : areas)
        {
            EXPECT_GE(area.getWidth(), 0) << name << " " << area.toString();
            EXPECT_GE(area.getHeight(), 0) << name << " " << area.toString();
        }
    }

    // At 1180 x 300 the strip keeps its 186 px (of the 148 left) before anything else.
    window.editor->setSize(1180, 300);
    // 300 - 140 - 12 = 148 px is all that remains below the header. The strip takes all of it,
    // which leaves the rack label and the first section row with nothing.
    EXPECT_EQ(in.layout().modules[0].bounds.getHeight(), 148);
    EXPECT_EQ(in.rackLabelArea().getHeight(), 0);
    EXPECT_EQ(in.layout().sections[0].bounds.getHeight(), 0);
}

TEST(EditorLayout, SplitWeightedGivesTruncationLossesToTheLastCell)
{
    struct Case
    {
        Rect area;
        std::vector<float> weights;
        int gap;
        std::vector<Rect> cells;
    };
    // In the first case, 1156 - 16 = 1140 px is split by weight out of 8.4: 434.3 truncates to
    // 434, 407.1 to 407, and the last cell takes the rest, 1140 - 841 = 299. In the second case
    // each cell gets 3, and the last gets 10 - 6 = 4. In the third case the first gap keeps its 8
    // px and the second gets the 2 px left, ending at 15 = 5 + 10. A single weight takes the whole
    // area and needs no gap.
    const Case cases[] = {
        {{12, 140, 1156, 158},
         {3.2f, 3.0f, 2.2f},
         8,
         {{12, 140, 434, 158}, {454, 140, 407, 158}, {869, 140, 299, 158}}},
        {{0, 0, 10, 5}, {1.0f, 1.0f, 1.0f}, 0, {{0, 0, 3, 5}, {3, 0, 3, 5}, {6, 0, 4, 5}}},
        // Narrower than its gaps: the cells are empty, the gaps shrink to what is left.
        {{5, 0, 10, 5}, {1.0f, 1.0f, 1.0f}, 8, {{5, 0, 0, 5}, {13, 0, 0, 5}, {15, 0, 0, 5}}},
        {{0, 0, 100, 5}, {1.0f}, 8, {{0, 0, 100, 5}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorInspector::splitWeighted(c.area, c.weights, c.gap), c.cells)
            << c.area.toString();
    // With no weights there are no cells, whatever the area or gap.
    EXPECT_TRUE(EditorInspector::splitWeighted({0, 0, 100, 5}, {}, 8).empty());
}
