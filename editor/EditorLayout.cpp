/*
 * Places every control for the window's current size and records the panel rectangles that
 * painting reads. resized builds the layout from the top down: a fixed header, a divider, three
 * rows of knob sections, a label band and the performance strip. It then re-renders the
 * background. splitWeighted divides a row by relative weights, layoutSection and layoutKnobRow
 * spread knobs evenly across a cell, and layoutPerformanceStrip places the five modules and the
 * step grid. Sections are taken in the order the constructor added them: the first row gets three,
 * and the second and third get five each.
 */
#include "MorthwickEditor.h"

void MorthwickEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // The header is fixed except for the preset bar, which takes the width that is left.
    eyesPanel = {14, 10, 262, 100};
    eyes.setBounds(18, 14, 254, 96);
    titleArea = {292, 8, 330, 70};
    emblemPanel = {636, 14, 262, 88};
    emblemArea = {644, 20, 76, 76};
    // The panel starts at 912 and keeps a 14 px right margin, so a 1180 px window gives it 1180 -
    // 926 = 254 px; a narrower window gives it zero width rather than a negative one.
    presetPanel = {912, 14, juce::jmax(0, width - 926), 88};
    presetBox.setBounds(912, 36, presetPanel.getWidth(), 28);

    // Prev and next take 36 px each from the left and delete takes 78 px from the right, with 6 px
    // gaps; save gets the rest, for example 254 - 36 - 6 - 36 - 6 - 78 - 6 = 86 px.
    auto buttonRow = juce::Rectangle<int>(presetPanel.getX(), 72, presetPanel.getWidth(), 28);
    prevPresetButton.setBounds(buttonRow.removeFromLeft(36));
    buttonRow.removeFromLeft(6);
    nextPresetButton.setBounds(buttonRow.removeFromLeft(36));
    buttonRow.removeFromLeft(6);
    deletePresetButton.setBounds(buttonRow.removeFromRight(78));
    buttonRow.removeFromRight(6);
    savePresetButton.setBounds(buttonRow);

    dividerStrip = {0, 118, width, 12};

    // The body has 12 px margins and starts at y = 140. Both clamps keep a window shorter than 152
    // px at zero height; at 850 px the body is 850 - 140 - 12 = 698 px.
    auto body = juce::Rectangle<int>(12, 140, juce::jmax(0, width - 24),
                                     juce::jmax(0, juce::jmax(0, height - 140) - 12));
    // The strip and the label band keep their height first; the rows share what is left.
    const auto strip = body.removeFromBottom(186);
    // After the 6 px top gap is removed, the caption band is 16 px high.
    rackLabelArea = body.removeFromBottom(22);
    rackLabelArea.removeFromTop(6);

    // Below the height of the two gaps the rows get nothing rather than a negative height.
    const int rowHeight = juce::jmax(0, (body.getHeight() - 16) / 3);
    // With a 698 px body, 698 - 186 - 22 = 490 px remain, so each row gets (490 - 16) / 3 = 158
    // px; the third row takes whatever the integer division left over.
    const auto row1 = body.removeFromTop(rowHeight);
    body.removeFromTop(8);
    const auto row2 = body.removeFromTop(rowHeight);
    body.removeFromTop(8);
    const auto row3 = body;

    struct Row
    {
        juce::Rectangle<int> area;
        std::vector<float> weights;
        size_t firstSection;
    };
    // firstSection indexes the sections vector: 0 to 2, 3 to 7 and 8 to 12. The number of weights
    // in a row decides how many sections it takes.
    const Row rows[] = {
        {row1, {3.2f, 3.0f, 2.2f}, 0},
        {row2, {1.7f, 2.15f, 2.3f, 1.0f, 3.25f}, 3},
        {row3, {2.0f, 2.0f, 3.0f, 2.0f, 2.0f}, 8},
    };
    for (const auto& row : rows)
    {
        // The size check below skips any cell that has no section to fill.
        const auto cells = splitWeighted(row.area, row.weights, 8);
        for (size_t i = 0; i < cells.size(); ++i)
            if (row.firstSection + i < sections.size())
                layoutSection(sections[row.firstSection + i], cells[i]);
    }

    layoutPerformanceStrip(strip);

    // The background is rendered only after every area is placed, so it matches the new size.
    renderBackground();
}

// Example: a width of 1156 with weights {3.2, 3.0, 2.2} and a gap of 8 gives a sum of 8.4 and
// available = 1140. The cells are int(1140 * 3.2 / 8.4) = 434 and 407, and the last takes the
// rest, 299, so 434 + 8 + 407 + 8 + 299 = 1156. Empty weights give no cells.
std::vector<juce::Rectangle<int>> MorthwickEditor::splitWeighted(juce::Rectangle<int> area,
                                                                 const std::vector<float>& weights,
                                                                 int gap)
{
    std::vector<juce::Rectangle<int>> cells;
    if (weights.empty())
        return cells;
    cells.reserve(weights.size());

    float sum = 0.0f;
    for (const auto weight : weights)
        sum += weight;

    const int count = int(weights.size());
    // This is the width left for the cells once every gap between them is taken out.
    const int available = area.getWidth() - (count - 1) * gap;

    // remaining counts the gaps as well, so the last cell ends flush with the area's right edge.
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
        // A gap wider than what is left is cut short, so x never runs past the right edge.
        const int g = juce::jmin(gap, remaining);
        remaining -= g;
        x += cell + g;
    }
    return cells;
}

// Stores the section's bounds for painting, then places its choice box, an optional meter column
// and its knobs in equal columns.
void MorthwickEditor::layoutSection(KnobSection& section, juce::Rectangle<int> area)
{
    section.bounds = area;

    // The choice box sits in the title band, above the knobs.
    if (section.choiceBox != nullptr)
        section.choiceBox->setBounds(area.getRight() - 112, area.getY() + 6, 100, 22);

    // A 10 px inset, then a 20 px title band, leave the area the knobs share.
    auto content = area.reduced(10);
    content.removeFromTop(20);

    // The section is recognised only by its title text, so renaming it in the constructor would
    // drop the meter column. meterArea takes 54 px on the right, plus a 6 px gap.
    if (section.title == "IN / OUT")
    {
        meterArea = content.removeFromRight(54);
        content.removeFromRight(6);
    }

    if (section.knobs.empty())
        return;

    // The integer division leaves up to count - 1 pixels unused at the right of the section.
    const int cellWidth = content.getWidth() / int(section.knobs.size());
    // The caption never takes more height than the content area has.
    const int captionHeight = juce::jmin(18, content.getHeight());
    for (auto* knob : section.knobs)
    {
        auto cell = content.removeFromLeft(cellWidth);
        knob->label.setBounds(cell.removeFromTop(captionHeight));
        knob->slider.setBounds(cell);
    }
}

// Works like the knob part of layoutSection, but with a caption band of at most 16 px.
void MorthwickEditor::layoutKnobRow(const std::vector<Knob*>& rowKnobs, juce::Rectangle<int> area)
{
    if (rowKnobs.empty())
        return;

    const int cellWidth = area.getWidth() / int(rowKnobs.size());
    const int captionHeight = juce::jmin(16, area.getHeight());
    for (auto* knob : rowKnobs)
    {
        auto cell = area.removeFromLeft(cellWidth);
        knob->label.setBounds(cell.removeFromTop(captionHeight));
        knob->slider.setBounds(cell);
    }
}

void MorthwickEditor::layoutPerformanceStrip(juce::Rectangle<int> strip)
{
    // These five weights match the five modules by index. A 1156 px strip gives available = 1124,
    // so the first cell is int(1124 * 4.6 / 12.15) = 425 px wide.
    const auto cells = splitWeighted(strip, {4.6f, 1.6f, 2.05f, 1.95f, 1.95f}, 8);

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& module = modules[i];
        const auto bounds = cells[i];
        module.bounds = bounds;
        // The power button is 56 px wide and sits 10 px inside the module's right edge.
        module.powerButton.setBounds(bounds.getRight() - 66, bounds.getY() + 5, 56, 22);

        auto knobArea = bounds.reduced(10);
        knobArea.removeFromTop(22);

        if (i == 0)
        {
            // The rate box and the tails button line up leftwards from the power button, each 8 px
            // from the next.
            stutterRateBox.setBounds(module.powerButton.getX() - 86, bounds.getY() + 5, 78, 22);
            tailsButton.setBounds(stutterRateBox.getX() - 76, bounds.getY() + 5, 68, 22);

            layoutKnobRow(moduleKnobs[0], knobArea.removeFromLeft(190));
            knobArea.removeFromLeft(8);

            // The grid is at most 112 px high and is centred vertically. A 186 px strip leaves 144
            // px of knob area, so it gets 112 px, and each row gets 56 px.
            const int gridHeight = juce::jmin(112, knobArea.getHeight());
            stepGridArea = {knobArea.getX(),
                            knobArea.getY() + (knobArea.getHeight() - gridHeight) / 2,
                            knobArea.getWidth(), gridHeight};

            // Two groups of four per row, set a little apart.
            const int cellWidth = stepGridArea.getWidth() / 8;
            const int rowHeight = stepGridArea.getHeight() / 2;
            for (int k = 0; k < int(stepButtons.size()); ++k)
            {
                const int column = k % 8;
                // Buttons are 2 px narrower than their cells, giving a 2 px gap inside a group.
                // The shifts of -2 and +1 widen the gap between columns 3 and 4 to 5 px.
                const int shift = column < 4 ? -2 : 1;
                stepButtons[size_t(k)].setBounds(stepGridArea.getX() + cellWidth * column + shift,
                                                 stepGridArea.getY() + rowHeight * (k / 8),
                                                 cellWidth - 2, rowHeight - 2);
            }
        }
        else if (i == 1)
        {
            // The length box takes a 22 px band, inset 4 px on each side, above the knob row.
            repeatLengthBox.setBounds(knobArea.removeFromTop(22).reduced(4, 0));
            knobArea.removeFromTop(4);
            layoutKnobRow(moduleKnobs[1], knobArea);
        }
        else
        {
            layoutKnobRow(moduleKnobs[i], knobArea);
        }
    }
}
