#pragma once

// Performance strip: tempo-synced stutter gate, beat repeat, tape stop, freeze and the
// pitch dive. Also carries the host timing that the processor passes every block.

#include "AlwaysInline.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace morthwick
{

// The stutter's pattern steps (one bit each of stepMask) and the choices of its rate and of the
// repeat's length; the parameter table has a row for each step and a text for each choice.
inline constexpr int32_t kStepCount = 16;
inline constexpr int32_t kStutterRateCount = 6;
inline constexpr int32_t kRepeatLengthCount = 5;

struct FreezeGrain
{
    bool active = false;
    float position = 0.0f;
    float start = 0.0f;
    float length = 1.0f;
    float rate = 1.0f;
    float phase = 0.0f;
    float pan = 0.0f;
};

struct PerformanceEffects
{
    bool stutterOn = false;
    bool stutterTails = false;
    int32_t stutterRate = 2;
    int32_t stutterSteps = kStepCount;
    float stutterDepth = 1.0f;
    float stutterSmooth = 3.0f;
    uint16_t stepMask = 0x6C6C;
    bool repeatOn = false;
    int32_t repeatLength = 2;
    float repeatDrop = 0.0f;
    bool tapeOn = false;
    float tapeTime = 0.8f;
    bool freezeOn = false;
    float freezeSize = 0.4f;
    float freezeMix = 0.7f;
    bool diveOn = false;
    float diveAmount = -12.0f;
    float diveTime = 1.0f;
    int32_t currentStep = -1;
    float diveOffset = 0.0f;
    double sampleRate = 48000.0;
    // The clock of the current block, as setHostTiming leaves it; the clock takes these as they
    // are, so they are written only there.
    double bpm = 120.0;
    double blockPpq = 0.0;
    bool hostPlaying = false;
    // Where the clock stands after the last block; a block the host does not play starts here.
    double runningPpq = 0.0;
    int32_t latencyOffset = 0;
    float gateGain = 1.0f;
    float gateCoeff = 0.0f; // for gateCoeffSmooth at gateCoeffRate; NaN keys: not yet set
    float gateCoeffSmooth = std::numeric_limits<float>::quiet_NaN();
    double gateCoeffRate = std::numeric_limits<double>::quiet_NaN();
    // The pattern step of the last step index: the index stays the same for hundreds of
    // samples, and the remainder is a division. stepCacheSteps 0: nothing cached yet.
    int64_t stepCacheIndex = 0;
    int64_t stepCacheSteps = 0;
    int32_t stepCacheStep = 0;
    float engageCoeff = 0.01f;
    float freezeCoeff = 0.001f;
    std::vector<float> historyLeft, historyRight;
    int32_t historyLength = 1;
    int32_t historyPos = 0;
    std::vector<float> tapeLeft, tapeRight;
    int32_t tapeLength = 1;
    int32_t tapePos = 0;
    std::vector<float> repeatLeft, repeatRight;
    std::vector<float> freezeLeft, freezeRight;
    int32_t repeatCount = 1;
    double repeatPos = 0.0;
    float repeatSpeed = 1.0f;
    float repeatGain = 0.0f;
    double tapeReadPos = 0.0;
    float tapeSpeed = 1.0f;
    float tapeGain = 0.0f;
    float freezeGain = 0.0f;
    FreezeGrain grains[4];
    bool repeatWasOn = false, tapeWasOn = false, freezeWasOn = false;
    uint32_t randomState = 24301;
    float idleGate = 1.0f; // the settled gate of an idle block

    void prepare(double rate);
    // Once per block, before the vocoder ratios are formed: glides diveOffset over the block.
    void advanceDive(int numSamples);
    // Advances the gate by one sample of the current block and returns its gain.
    float stutterGain(int sampleIndex);
    // Out of line: with the strip idle the per-sample loop does not come here at all.
    MORTHWICK_NEVER_INLINE void processSample(float& left, float& right, int sampleIndex);
    // True when every effect of the strip is off and faded out and the gate is settled: each
    // sample of the block then needs only recordIdleSample, which gives exactly what
    // processSample would (the fades are run on here). Call once per block, before its samples.
    bool beginIdleBlock(int numSamples);
    void recordIdleSample(float& left, float& right)
    {
        recordHistory(left, right);
        if (!stutterTails)
        {
            left *= idleGate;
            right *= idleGate;
        }
        recordTape(left, right);
    }
    // The unit's input, for the repeat and the freeze to capture from.
    void recordHistory(float left, float right)
    {
        historyLeft[static_cast<size_t>(historyPos)] = left;
        historyRight[static_cast<size_t>(historyPos)] = right;
        if (++historyPos >= historyLength)
            historyPos = 0;
    }
    // The signal after the gate, for the tape stop to play back.
    void recordTape(float left, float right)
    {
        tapeLeft[static_cast<size_t>(tapePos)] = left;
        tapeRight[static_cast<size_t>(tapePos)] = right;
        if (++tapePos >= tapeLength)
            tapePos = 0;
    }
    void refreshGateCoefficient();
    void captureFreeze();
    void renderFreeze(float& left, float& right);

    // Before each block: the host's tempo (quarter notes per minute), whether it plays, and its
    // position in quarter notes (NaN when it reports none). The one place that decides what is
    // usable, so no division, fmod or integer conversion sees a wild value: a tempo that is not
    // finite, 1 or less, or above 1000 runs at 120; a block the host plays from a position of
    // 0 to maxClockPosition starts there, any other block at runningPpq, so the clock keeps
    // stepping from where the last block left off.
    void setHostTiming(double tempo, bool playing, double position);
    // After each block: the position that follows it.
    void advanceRunningPosition(int numSamples);
    // Quarter-note position of sample sampleIndex of the current block, shifted back by the
    // latency so the gate follows the audio leaving the engine.
    double clockPosition(int sampleIndex) const;

    // Far beyond any session, and well inside what a 64-bit step index and a double's
    // per-sample resolution can carry.
    static constexpr double maxClockPosition = 1.0e9;
};

} // namespace morthwick
