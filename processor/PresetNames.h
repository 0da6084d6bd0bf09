#pragma once

// The rules for preset names, shared by the processor's preset files and the editor's preset
// bar: how a typed name is tidied, which file holds it, and how a name read from a file or a
// host state is made fit to show.

#include <juce_core/juce_core.h>

namespace morthwick::presetnames
{
// The most characters of a name: what the SAVE field takes. A name read from a file or a host
// state is cut to it too, so that it fits the preset box and the SAVE field on one line and
// every name saved from the window comes back whole.
constexpr int longestName = 60;

// What every preset file's name ends in.
constexpr const char* extension = ".morthwick";

// A name with every character a preset file or a host state could not carry, and every one a
// preset box or a one-line field would draw as a break or as nothing, turned into a space: the
// C0 and C1 controls (tab, CR and LF among them), DEL, the line and paragraph separators, the
// surrogates, U+FFFE, U+FFFF and anything beyond U+10FFFF. What is left, XML 1.0 carries and
// reads back as it was. Every name is cleaned where it enters the program.
juce::String cleaned(const juce::String& name);

// A name as given for saving: cleaned, with white space removed at both ends.
juce::String trimmed(const juce::String& name);

// A name as typed or pasted into the SAVE field: trimmed, and cut to longestName characters as
// the field cuts it, so that it reads back from its file as it was saved.
juce::String typed(const juce::String& name);

// The name of the file that holds the preset called name, before its extension: the trimmed
// name without the characters file names may not hold, shortened so that with the extension it
// stays within the 255 bytes a file system allows for one name. Empty when nothing is left.
juce::String fileNameFor(const juce::String& name);

// True when name can be saved: something is left of it both as a name and as a file name (a
// name of nothing but such characters would become a hidden file called only by its
// extension).
bool canBeSaved(const juce::String& name);

// A name read from a preset file, a file name or a host state, made fit to show: cleaned, and
// cut to longestName characters.
juce::String fromOutside(const juce::String& name);
} // namespace morthwick::presetnames
