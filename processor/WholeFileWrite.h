#pragma once

// Replacing a file all or nothing, for preset files: a save that runs into a full disk, a
// file-size limit or a share near its quota must leave the file it replaces as it was.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace morthwick
{
// Puts data in place of target: written to a temporary file of its own beside it (a short name,
// unique to the call, that a preset listing never takes for a preset), every byte checked as
// written (a short count is a failure, as the framework's streams do not count one), flushed to
// disk, and only then renamed over target. A link at target is replaced itself; nothing is
// written through it. On any failure target is left byte for byte as it was, the temporary file
// is removed, and the result is false.
bool replaceFileWhole(const juce::File& target, const void* data, size_t size);
} // namespace morthwick
