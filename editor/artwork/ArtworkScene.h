#pragma once

// Everything the window's artwork depends on: the window's layout, and the panels drawn from it
// in the order that decides overlaps and title seeds. Two equal scenes give the same pixels,
// which is what lets a finished rendering be reused.

#include "layout/EditorLayout.h"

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

struct ArtworkScene : WindowLayout
{
    std::vector<BackgroundPanel> panels;

    bool operator==(const ArtworkScene& other) const
    {
        return static_cast<const WindowLayout&>(*this) == static_cast<const WindowLayout&>(other) &&
               panels == other.panels;
    }
    bool operator!=(const ArtworkScene& other) const { return !(*this == other); }
};

// The scene of a window laid out so: a panel for each section (titled and highlighted as the
// editor table says), one for each module, and last the untitled emblem panel.
ArtworkScene artworkScene(const WindowLayout& layout);
