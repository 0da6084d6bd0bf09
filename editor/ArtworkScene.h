#pragma once

// Everything the window's artwork depends on: its size, the panels in the order that decides
// overlaps and title seeds, and the header and body areas. Two equal scenes give the same
// pixels, which is what lets a finished rendering be reused.

#include <juce_graphics/juce_graphics.h>

#include <vector>

struct BackgroundPanel
{
    juce::Rectangle<float> bounds;
    juce::String title;
    bool highlighted = false;

    bool operator==(const BackgroundPanel& other) const
    {
        return bounds == other.bounds && title == other.title && highlighted == other.highlighted;
    }
};

struct ArtworkScene
{
    int width = 0;
    int height = 0;
    std::vector<BackgroundPanel> panels;

    juce::Rectangle<int> eyesPanel;
    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> emblemPanel;
    juce::Rectangle<int> emblemArea;
    juce::Rectangle<int> presetPanel;
    juce::Rectangle<int> dividerStrip;
    juce::Rectangle<int> rackLabelArea;
    juce::Rectangle<int> meterArea;
    juce::Rectangle<int> stepGridArea;

    bool operator==(const ArtworkScene& other) const
    {
        return width == other.width && height == other.height && panels == other.panels &&
               eyesPanel == other.eyesPanel && titleArea == other.titleArea &&
               emblemPanel == other.emblemPanel && emblemArea == other.emblemArea &&
               presetPanel == other.presetPanel && dividerStrip == other.dividerStrip &&
               rackLabelArea == other.rackLabelArea && meterArea == other.meterArea &&
               stepGridArea == other.stepGridArea;
    }
    bool operator!=(const ArtworkScene& other) const { return !(*this == other); }
};

// The three sections whose panels are painted with flame titles and an ember inner outline.
bool isHighlightedSection(const juce::String& title);
