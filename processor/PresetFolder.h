#pragma once

// The preset folder as the file system has it: which entries are presets, and the removal of
// one. Its names come from anyone (preset packs unzipped from other systems among them), so the
// folder is read here rather than through the framework's file classes, which take a name that
// is not UTF-8 as text it is not.

#include <juce_core/juce_core.h>

namespace morthwick
{
// Every entry directly inside the folder whose name ends in the preset extension and is not a
// folder (a link counts as what it leads to; one that leads nowhere, or to itself, is listed),
// hidden ones included, in no particular order. A name that is not valid UTF-8 names no file
// the framework can reach, and is passed over. Empty when the folder cannot be read.
juce::Array<juce::File> listPresetFolder(const juce::File& folder);

// True when the entry itself is there, whatever it is (a link that leads nowhere among them).
bool presetEntryExists(const juce::File& entry);

// Removes the entry itself (a link, never what it leads to) unless it is a folder. True when it
// is gone afterwards and was there before.
bool removePresetEntry(const juce::File& entry);
} // namespace morthwick
