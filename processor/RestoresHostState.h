#pragma once

// What the framework's setStateInformation cannot say: whether a host state was taken. A
// wrapper that tells the host of a failed restore (a VST3 setState that returns kResultFalse)
// asks the processor through this instead, without knowing the processor's own class.

namespace morthwick
{
class RestoresHostState
{
public:
    // Restores the state as setStateInformation does. False when the data cannot be read (not
    // the binary wrapper, not well-formed, over the limits, or of another root); then nothing
    // has changed: parameters, program, preset name and change counter keep what they had.
    virtual bool restoreHostState(const void* data, int sizeInBytes) = 0;

protected:
    ~RestoresHostState() = default;
};
} // namespace morthwick
