#pragma once

// Performance strip: tempo-synced stutter gate, beat repeat, tape stop, freeze and the
// pitch dive. Also carries the host timing that the processor writes every block.

#include <cstdint>
#include <vector>

namespace morthwick
{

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
    int32_t stutterSteps = 16;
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
    double bpm = 120.0;
    double blockPpq = 0.0;
    double runningPpq = 0.0;
    bool hostPlaying = false;
    int32_t latencyOffset = 0;
    float gateGain = 1.0f;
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

    void prepare(double rate);
    // Once per block, before the vocoder ratios are formed: glides diveOffset over the block.
    void advanceDive(int numSamples);
    float stutterGain(int sampleIndex);
    void processSample(float& left, float& right, int sampleIndex);
    void captureFreeze();
    void renderFreeze(float& left, float& right);
};

} // namespace morthwick
