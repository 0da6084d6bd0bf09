#pragma once

// Where everything in the window goes, as one value computed from the window's size: the
// controls' bounds, the header and body areas, and the places the artwork letters and paints.
// The window places its children from it, the artwork's scene is built on it, and two equal
// layouts give the same picture.

#include "layout/EditorTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <tuple>
#include <vector>

struct KnobCell
{
    juce::Rectangle<int> caption;
    juce::Rectangle<int> slider; // the value box at its bottom

    bool operator==(const KnobCell& other) const
    {
        return caption == other.caption && slider == other.slider;
    }
};

struct SectionArea
{
    juce::Rectangle<int> bounds;
    juce::Rectangle<int> choiceBox; // empty when the section has none
    std::vector<KnobCell> knobs;

    bool operator==(const SectionArea& other) const
    {
        return bounds == other.bounds && choiceBox == other.choiceBox && knobs == other.knobs;
    }
};

struct ModuleArea
{
    juce::Rectangle<int> bounds;
    juce::Rectangle<int> powerButton;
    juce::Rectangle<int> choiceBox; // empty when the module has none
    std::vector<KnobCell> knobs;

    bool operator==(const ModuleArea& other) const
    {
        return bounds == other.bounds && powerButton == other.powerButton &&
               choiceBox == other.choiceBox && knobs == other.knobs;
    }
};

// An engaged module glows in rings around its bounds, each this much farther out than the last;
// the area repainted when it switches on or off holds them whole.
constexpr int engagedHaloRings = 6;
constexpr float engagedHaloStep = 1.5f;
constexpr float engagedHaloThickness = 1.5f;
constexpr int engagedHaloMargin = 16;
static_assert(static_cast<float>(engagedHaloMargin) >=
                  static_cast<float>(engagedHaloRings) * engagedHaloStep +
                      engagedHaloThickness / 2.0f + 1.0f,
              "the repainted margin holds the outer ring and its edge");
juce::Rectangle<int> engagedHaloArea(juce::Rectangle<int> module);

// Where a panel's worn title is lettered, inside its top band and clear of its bolts and of a
// module's power switch; an engaged module's bright title covers it.
juce::Rectangle<int> panelTitleArea(juce::Rectangle<int> panel);

// The title's overlay: the lettering and the drips that run below the title area.
constexpr int titleDripDepth = 14;
juce::Rectangle<int> titleWithDrips(juce::Rectangle<int> titleArea);
// The overlay's fainter copy lies this far right of and below it.
constexpr juce::Point<float> titleShadowOffset{2.5f, 3.5f};

struct WindowLayout
{
    // The value box under every knob.
    static constexpr int knobValueBoxWidth = 74;
    static constexpr int knobValueBoxHeight = 17;

    int width = 0;
    int height = 0;

    // Header, left to right.
    juce::Rectangle<int> eyesPanel; // the recess around the eyes
    juce::Rectangle<int> eyes;
    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> titleOverlayArea; // the title with its drips (titleWithDrips)
    juce::Rectangle<int> titleFlickerArea; // the overlay and its offset copy
    juce::Rectangle<int> taglineArea;
    juce::Rectangle<int> emblemPanel;
    juce::Rectangle<int> emblemArea;
    juce::Rectangle<int> nameLine; // the name block right of the emblem
    juce::Rectangle<int> subtitleLine;
    juce::Rectangle<int> sloganLine;
    juce::Rectangle<int> presetPanel;
    juce::Rectangle<int> presetCaption;
    juce::Rectangle<int> presetBox;
    juce::Rectangle<int> previousPresetButton;
    juce::Rectangle<int> nextPresetButton;
    juce::Rectangle<int> savePresetButton;
    juce::Rectangle<int> deletePresetButton;
    juce::Rectangle<int> dividerStrip;

    // Body: one area per section and per module of the editor table, in its order.
    std::vector<SectionArea> sections;
    juce::Rectangle<int> meterArea; // empty when no section shows the meters
    juce::Rectangle<int> rackLabelArea;
    juce::Rectangle<int> rackCaption;
    std::vector<ModuleArea> modules;
    juce::Rectangle<int> tailsButton;  // these three are empty when no module has the step row
    juce::Rectangle<int> stepGridArea; // the well around the cells
    std::array<juce::Rectangle<int>, EditorTable::stepCount> stepButtons;

private:
    auto tied() const
    {
        return std::tie(width, height, eyesPanel, eyes, titleArea, titleOverlayArea,
                        titleFlickerArea, taglineArea, emblemPanel, emblemArea, nameLine,
                        subtitleLine, sloganLine, presetPanel, presetCaption, presetBox,
                        previousPresetButton, nextPresetButton, savePresetButton,
                        deletePresetButton, dividerStrip, sections, meterArea, rackLabelArea,
                        rackCaption, modules, tailsButton, stepGridArea, stepButtons);
    }

public:
    bool operator==(const WindowLayout& other) const { return tied() == other.tied(); }
    bool operator!=(const WindowLayout& other) const { return !(*this == other); }
};

// The layout of a window of this size. The header is fixed but for the preset bar; the body
// shares what the size gives, and a window too small for it gets empty areas, never negative
// sizes.
WindowLayout computeWindowLayout(int width, int height);

// Cells of `area` from left to right, one per weight, `gap` apart. All truncation losses go to
// the last cell.
std::vector<juce::Rectangle<int>> splitWeighted(juce::Rectangle<int> area,
                                                const std::vector<float>& weights, int gap);
