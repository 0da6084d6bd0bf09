/*
 * Plain default values for every voice-chain parameter, read by the engine's stages;
 * updateDelayReverbBlock, for one, clamps delayType into its four types and reverbSize into [0, 1]
 * before using them.
 */
#pragma once

#include <cstdint>

namespace morthwick
{

// One field per voice-chain parameter, named like the parameter ID, in layout order.
struct EngineParams
{
    float inputDb = 0.0f;
    float pitch = 0.0f;
    float formant = 0.0f;
    float whisper = 0.0f;
    float layerPitch = -12.0f;
    float layerFormant = 0.0f;
    float layerLevel = 0.0f;
    float growl = 0.0f;
    float rasp = 0.0f;
    float ringMix = 0.0f;
    float ringFreq = 80.0f;
    int32_t distType = 0;
    float distDrive = 0.0f;
    int32_t filterType = 0;
    float cutoff = 2000.0f;
    float resonance = 0.2f;
    float wobble = 0.0f;
    float legion = 0.0f;
    float legionSpread = 0.5f;
    float reverseMix = 0.0f;
    float reverseLength = 0.5f;
    float delayMix = 0.0f;
    float delayTime = 350.0f;
    float delayFeedback = 0.4f;
    // 1 selects the ping-pong delay; a value below 0 or above 3 is clamped to the nearest type.
    int32_t delayType = 1;
    float reverbMix = 0.0f;
    float reverbSize = 0.6f;
    float lofi = 0.0f;
    float lofiNoise = 0.0f;
    float mix = 1.0f;
    float outputDb = 0.0f;
};

} // namespace morthwick
