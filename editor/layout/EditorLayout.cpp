/*
 * Computes the whole window layout from its size alone. computeWindowLayout fills the header with
 * fixed rectangles, where only the preset bar stretches, and then fills the body. The body has
 * rows of knob sections from EditorTable, split by weight through splitWeighted, and a performance
 * strip of modules at the bottom. The section and module helpers also write window-wide fields
 * (meterArea, tailsButton, stepGridArea, stepButtons), so they take the layout by reference.
 */
#include "layout/EditorLayout.h"

namespace
{
using Rect = juce::Rectangle<int>;

constexpr int cellGap = 8; // between sections, rows and modules

// A rectangle of `width` left of `r`, `gap` apart, on its row.
Rect leftOf(Rect r, int width, int gap)
{
    // Same row and height, ending `gap` before r: for r.x = 900, width 78 and gap 8, x = 814.
    return {r.getX() - gap - width, r.getY(), width, r.getHeight()};
}

// Knobs side by side, one cell each with no gap; what the division leaves stays empty at the
// right.
std::vector<KnobCell> knobRow(size_t count, Rect area, int captionHeight)
{
    std::vector<KnobCell> cells;
    if (count == 0)
        return cells;
    // Integer division: a width of 250 for 3 knobs gives cells of 83, and the spare pixel stays
    // empty.
    const int cellWidth = area.getWidth() / int(count);
    // Clamped so that a band shorter than the caption gives the caption all of it and an empty
    // slider.
    const int caption = juce::jmin(captionHeight, area.getHeight());
    for (size_t i = 0; i < count; ++i)
    {
        auto cell = area.removeFromLeft(cellWidth);
        const auto top = cell.removeFromTop(caption);
        cells.push_back({top, cell});
    }
    return cells;
}

void layOutHeader(WindowLayout& layout)
{
    // Fixed except for the preset bar, which takes the width that is left.
    layout.eyesPanel = {14, 10, 262, 100};
    layout.eyes = {18, 14, 254, 96};
    layout.titleArea = {292, 8, 330, 70};
    // A title area 70 tall gives an overlay 84 tall, as titleDripDepth is 14.
    layout.titleOverlayArea = titleWithDrips(layout.titleArea);
    // Wide enough on the right and below for the offset copy.
    constexpr int flickerMargin = 4;
    // The shadow offset (2.5, 3.5) must fit in the 4 px margin, or the offset copy would be cut
    // off.
    static_assert(titleShadowOffset.x <= flickerMargin && titleShadowOffset.y <= flickerMargin);
    layout.titleFlickerArea = layout.titleOverlayArea.expanded(flickerMargin);
    layout.taglineArea = {layout.titleArea.getX() + 4, 90, 330, 14};

    layout.emblemPanel = {636, 14, 262, 88};
    layout.emblemArea = {644, 20, 76, 76};
    // With emblemArea ending at 720, nameX is 728 and nameWidth is 898 - 728 - 10 = 160.
    const int nameX = layout.emblemArea.getRight() + 8;
    const int nameWidth = layout.emblemPanel.getRight() - nameX - 10;
    const int panelY = layout.emblemPanel.getY();
    layout.nameLine = {nameX, panelY + 11, nameWidth, 28};
    layout.subtitleLine = {nameX, panelY + 38, nameWidth, 20};
    layout.sloganLine = {nameX + 1, panelY + 60, nameWidth, 14};

    // 926 is the panel's x of 912 plus a 14 px right margin; a narrower window gets a zero-width
    // bar.
    layout.presetPanel = {912, 14, juce::jmax(0, layout.width - 926), 88};
    layout.presetCaption = {layout.presetPanel.getX() + 2, layout.presetPanel.getY(), 120, 16};
    layout.presetBox = {912, 36, layout.presetPanel.getWidth(), 28};
    auto buttonRow = Rect(layout.presetPanel.getX(), 72, layout.presetPanel.getWidth(), 28);
    // Previous and next take 36 px each from the left, and delete takes 78 from the right, with 6
    // px gaps; save gets whatever is left in the middle.
    layout.previousPresetButton = buttonRow.removeFromLeft(36);
    buttonRow.removeFromLeft(6);
    layout.nextPresetButton = buttonRow.removeFromLeft(36);
    buttonRow.removeFromLeft(6);
    layout.deletePresetButton = buttonRow.removeFromRight(78);
    buttonRow.removeFromRight(6);
    layout.savePresetButton = buttonRow;

    layout.dividerStrip = {0, 118, layout.width, 12};
}

SectionArea layOutSection(const EditorTable::SectionEntry& entry, Rect bounds, WindowLayout& layout)
{
    SectionArea area;
    area.bounds = bounds;
    // The choice box sits in the title band, above the knobs.
    if (entry.choiceParamID != nullptr)
        area.choiceBox = {bounds.getRight() - 112, bounds.getY() + 6, 100, 22};

    // Leaves a 10 px margin and then a 20 px title band above the knobs and meters.
    auto content = bounds.reduced(10);
    content.removeFromTop(20);
    if (entry.levelMeters)
    {
        // Writes the window-wide meter area, so if several sections had meters, the last one laid
        // out would keep it.
        layout.meterArea = content.removeFromRight(54);
        content.removeFromRight(6);
    }
    area.knobs = knobRow(entry.knobs.size(), content, 18);
    return area;
}

void layOutStepRow(const EditorTable::ModuleEntry& entry, Rect knobArea, ModuleArea& area,
                   WindowLayout& layout)
{
    area.knobs =
        knobRow(entry.knobs.size(), knobArea.removeFromLeft(entry.stepRow.knobRowWidth), 16);
    knobArea.removeFromLeft(cellGap);

    const int gridHeight = juce::jmin(112, knobArea.getHeight());
    // The grid is at most 112 tall and centred: in a knob area 140 tall it starts 14 px down.
    layout.stepGridArea = {knobArea.getX(),
                           knobArea.getY() + (knobArea.getHeight() - gridHeight) / 2,
                           knobArea.getWidth(), gridHeight};

    // Two groups of four per row, set a little apart.
    const auto& grid = layout.stepGridArea;
    constexpr int columns = EditorTable::stepColumns;
    const int cellWidth = grid.getWidth() / columns;
    const int rowHeight = grid.getHeight() / (EditorTable::stepCount / columns);
    for (int k = 0; k < EditorTable::stepCount; ++k)
    {
        const int column = k % columns;
        // The left half of the columns moves 2 px left and the right half 1 px right. The gap
        // between columns 3 and 4 becomes 5 px instead of 2, which splits each row into two
        // groups.
        const int shift = column < columns / 2 ? -2 : 1;
        layout.stepButtons[size_t(k)] = {grid.getX() + cellWidth * column + shift,
                                         grid.getY() + rowHeight * (k / columns), cellWidth - 2,
                                         rowHeight - 2};
    }
}

ModuleArea layOutModule(const EditorTable::ModuleEntry& entry, Rect bounds, WindowLayout& layout)
{
    ModuleArea area;
    area.bounds = bounds;

    // The header reads from the right: a margin, the power switch, the choice box and the step
    // row's switch, 8 px apart.
    area.powerButton = {bounds.getRight() - 66, bounds.getY() + 5, 56, 22};
    auto headerLeft = area.powerButton;
    if (entry.choiceParamID != nullptr && entry.choicePlace == EditorTable::ChoicePlace::header)
    {
        // Put 8 px left of the power switch: x = right - 66 - 8 - 78.
        area.choiceBox = leftOf(headerLeft, 78, cellGap);
        headerLeft = area.choiceBox;
    }
    if (entry.stepRow.present())
        layout.tailsButton = leftOf(headerLeft, 68, cellGap);

    auto knobArea = bounds.reduced(10);
    knobArea.removeFromTop(22);
    if (entry.choiceParamID != nullptr && entry.choicePlace == EditorTable::ChoicePlace::aboveKnobs)
    {
        // A 22 px band inset 4 px on each side, followed by a 4 px gap before the knobs.
        area.choiceBox = knobArea.removeFromTop(22).reduced(4, 0);
        knobArea.removeFromTop(4);
    }

    if (entry.stepRow.present())
        layOutStepRow(entry, knobArea, area, layout);
    else
        area.knobs = knobRow(entry.knobs.size(), knobArea, 16);
    return area;
}

void layOutBody(WindowLayout& layout)
{
    // The body starts at y = 140, below the divider strip that ends at 130, with 12 px margins;
    // the nested jmax keeps its height at zero or more.
    auto body = Rect(12, 140, juce::jmax(0, layout.width - 24),
                     juce::jmax(0, juce::jmax(0, layout.height - 140) - 12));
    // The strip and the label band keep their height first; the rows share what is left.
    const auto strip = body.removeFromBottom(186);
    layout.rackLabelArea = body.removeFromBottom(22);
    // The label band keeps 16 of its 22 px, after a 6 px gap above it.
    layout.rackLabelArea.removeFromTop(6);
    layout.rackCaption = {layout.rackLabelArea.getX() + 4, layout.rackLabelArea.getY(), 200, 16};

    // Below the height of the gaps the rows get nothing rather than a negative height; the last
    // row takes what the division leaves.
    constexpr int rows = EditorTable::rowCount();
    // For a body 400 tall with 3 rows: (400 - 16) / 3 = 128 per row.
    const int rowHeight = juce::jmax(0, (body.getHeight() - (rows - 1) * cellGap) / rows);
    // Sized before the loop, because sections are stored by their table index and not in row
    // order.
    layout.sections.resize(EditorTable::sectionCount);
    for (int row = 0; row < rows; ++row)
    {
        auto rowArea = row == rows - 1 ? body : body.removeFromTop(rowHeight);
        body.removeFromTop(cellGap);

        std::vector<size_t> members;
        std::vector<float> weights;
        for (size_t i = 0; i < EditorTable::sectionCount; ++i)
            if (EditorTable::knobSections[i].row == row)
            {
                members.push_back(i);
                weights.push_back(EditorTable::knobSections[i].weight);
            }
        // One cell per member, in table order, so cells[k] belongs to members[k].
        const auto cells = splitWeighted(rowArea, weights, cellGap);
        for (size_t k = 0; k < members.size(); ++k)
            layout.sections[members[k]] =
                layOutSection(EditorTable::knobSections[members[k]], cells[k], layout);
    }

    std::vector<float> weights;
    for (const auto& module : EditorTable::performanceModules)
        weights.push_back(module.weight);
    const auto cells = splitWeighted(strip, weights, cellGap);
    for (size_t i = 0; i < EditorTable::moduleCount; ++i)
        layout.modules.push_back(
            layOutModule(EditorTable::performanceModules[i], cells[i], layout));
}
} // namespace

juce::Rectangle<int> engagedHaloArea(juce::Rectangle<int> module)
{
    // Grows the module's bounds by 16 px on every side.
    return module.expanded(engagedHaloMargin);
}

juce::Rectangle<int> panelTitleArea(juce::Rectangle<int> panel)
{
    // Inset 14 px from the left and 4 px from the top, 40 px narrower than the panel and 18 px
    // tall.
    return {panel.getX() + 14, panel.getY() + 4, juce::jmax(0, panel.getWidth() - 40), 18};
}

juce::Rectangle<int> titleWithDrips(juce::Rectangle<int> titleArea)
{
    return titleArea.withHeight(juce::jmax(0, titleArea.getHeight() + titleDripDepth));
}

WindowLayout computeWindowLayout(int width, int height)
{
    WindowLayout layout;
    layout.width = width;
    layout.height = height;
    // The header goes first, and the body reads only the width and height.
    layOutHeader(layout);
    layOutBody(layout);
    return layout;
}

std::vector<juce::Rectangle<int>> splitWeighted(juce::Rectangle<int> area,
                                                const std::vector<float>& weights, int gap)
{
    std::vector<juce::Rectangle<int>> cells;
    if (weights.empty())
        return cells;
    cells.reserve(weights.size());

    float sum = 0.0f;
    for (const auto weight : weights)
        sum += weight;

    const int count = int(weights.size());
    // For width 300, weights {1, 2} and gap 8: available is 292, cell 0 gets int(292 / 3) = 97,
    // and after its gap the last cell takes the remaining 195.
    const int available = area.getWidth() - (count - 1) * gap;

    int remaining = area.getWidth();
    int x = area.getX();
    for (int i = 0; i < count; ++i)
    {
        // Truncation losses all go to the last cell.
        int cell = i == count - 1 ? remaining : int(float(available) * weights[size_t(i)] / sum);
        // An area narrower than its gaps gives empty cells, never negative ones.
        cell = juce::jlimit(0, remaining, cell);
        cells.emplace_back(x, area.getY(), cell, area.getHeight());
        remaining -= cell;
        // The gap is clamped too, so x never passes the area's right edge.
        const int g = juce::jmin(gap, remaining);
        remaining -= g;
        x += cell + g;
    }
    return cells;
}
