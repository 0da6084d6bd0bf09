#pragma once

// Where the system lacks the condensed display face that captions and titles ask for by name,
// lettering would fall back to a thin, wide regular face. These functions pick the closest heavy,
// condensed face the machine has instead.

#include <juce_graphics/juce_graphics.h>

// The family that captions and titles ask for.
extern const char* const displayFamilyName;

struct InstalledFace
{
    juce::String family; // empty: no condensed face, use the default sans-serif in bold
    juce::String style;
};

// The face that draws the display family on this machine: the family itself when installed, else
// the first installed face of a short list of heavy condensed faces. Looked up once per process.
const InstalledFace& displayFace();

// A copy of `font` that names the face which actually draws it.
juce::Font withDisplayFaceResolved(const juce::Font& font);
