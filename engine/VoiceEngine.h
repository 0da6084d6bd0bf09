#pragma once

// The whole real-time voice chain in one plain structure, held by value by the processor.
// Settings arrive by parameter ID (setParameter) and through the performance block; one
// call of process() runs a block of two channels in place.

#include "AlwaysInline.h"
#include "DspBlocks.h"
#include "PerformanceEffects.h"
#include "PhaseVocoder.h"

#include <cstdint>
#include <limits>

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
    int32_t delayType = 1;
    float reverbMix = 0.0f;
    float reverbSize = 0.6f;
    float lofi = 0.0f;
    float lofiNoise = 0.0f;
    float mix = 1.0f;
    float outputDb = 0.0f;
};

// A reverb delay line: the same three fields as a RingBuffer.
using ReverbLine = RingBuffer;

struct VoiceEngine
{
    EngineParams params;
    PerformanceEffects performance;
    double sampleRate = 48000.0;
    PhaseVocoder vocoder;
    float dryPower = 0.0f, wetPower = 0.0f;
    float levelGain = 1.0f, levelCoeff = 0.0005f;
    RingBuffer dryLeft, dryRight;

    OnePoleSmoother lofiSmoother, lofiNoiseSmoother, inputGainSmoother, outputGainSmoother,
        mixSmoother, growlSmoother, raspSmoother, ringMixSmoother, distDriveSmoother,
        cutoffSmoother, resonanceSmoother, wobbleSmoother, legionSmoother, legionSpreadSmoother,
        reverseMixSmoother, delayMixSmoother, delayTimeSmoother, delayFeedbackSmoother,
        reverbMixSmoother, layerLevelSmoother;

    XorShift32 random{0xDEADBEEFu};

    StateVariableFilter growlLowPass2, growlLowPass1;
    StateVariableFilter growlSubOctave, growlSubTwoOctaves;
    EnvelopeFollower growlEnvelope{0.0f, 0.01f, 0.001f};
    float growlFlip1 = 1.0f, growlFlip2 = 1.0f;
    bool growlAbove = false;
    int32_t raspCountdown = 0;
    float raspPulseEnv = 0.0f, raspPulse = 0.0f;
    float raspAttack = 0.05f, raspDecay = 0.99f;
    OnePoleFilter raspNoise, raspTone;
    float ringPhase = 0.0f;
    StateVariableFilter radioHighPass, radioLowPass;
    OnePoleFilter fuzzSmooth, saturateSmooth;
    float crushCounter = 0.0f, crushHeld = 0.0f;
    // Terms of the distortion curve that depend only on its drive and type.
    struct DistortionCurve
    {
        float drive = std::numeric_limits<float>::quiet_NaN(); // none yet: never equal
        int type = 0;
        float boost = 1.0f;
        float biasTanh = 0.0f;
        float normTanh = 1.0f;
    } distortionCurve;
    float radioCrackle = 0.0f;
    StateVariableFilter filter;
    int32_t filterCounter = 99;

    RingBuffer wobbleLine;
    RandomLfo wobbleFastLfo, wobbleSlowLfo;
    RingBuffer legionLine;
    RandomLfo legionLfos[6];
    RingBuffer reverseLeft, reverseRight;
    float reversePhase = 0.0f, reverseFeedbackLeft = 0.0f, reverseFeedbackRight = 0.0f;
    // The feedback is not yet formed for the current lines and phase (see applyReverse).
    bool reverseFeedbackStale = false;
    // A value at or above reverseSafeLimit (or NaN) was written since prepare: the feedback
    // might not be finite, so it is always formed.
    bool reverseLinesUnsafe = false;
    static constexpr float reverseSafeLimit = 1.0e30f;

    RingBuffer delayLeft, delayRight;
    OnePoleFilter delayDampLeft, delayDampRight, delayHighPassLeft, delayHighPassRight;
    RandomLfo delayWowLfo, delayFlutterLfo, delayDriftLfo;
    int32_t lastDelayType = -1;

    RingBuffer lofiLeft, lofiRight;
    RandomLfo lofiWow, lofiFlutter;
    StateVariableFilter lofiHighPassLeft, lofiHighPassRight, lofiLowPassLeft, lofiLowPassRight;
    OnePoleFilter hiss;
    float crackle = 0.0f, holdCounter = 0.0f, heldLeft = 0.0f, heldRight = 0.0f;

    ReverbLine reverbLines[8];
    // Each line's write position and mask side by side for the vector reads; the lines are
    // always written together, so these advance in step with reverbLines[i].writePos.
    int32_t reverbWritePositions[8] = {};
    int32_t reverbMasks[8] = {};
    float reverbLengths[8] = {};
    OnePoleBank8 reverbDamping;
    RandomLfoBank8 reverbLfos;
    RingBuffer reverbPredelay;
    OnePoleFilter reverbHighPass;
    int32_t reverbTail = 0;

    // Values computed once per block from the raw parameters and held for its samples.
    struct CharacterBlockValues
    {
        float ringIncrement = 0.0f;
    } characterBlock;

    struct ModulationBlockValues
    {
        float reverseWindow = 1.0f;
        float reverseWindowInverse = 1.0f;
    } modulationBlock;

    struct DelayReverbBlockValues
    {
        float sampleRate = 48000.0f;
        int32_t delayType = 1;        // delayType limited to the four types
        float rightExtraDelay = 0.0f; // "Digital" right line, samples
        float reverbDecay = 0.0f;     // T60, seconds
        float reverbLengthScale = 1.0f;
        float reverbGains[8] = {};
        int32_t reverbTailSamples = 0; // tail counter restart value
        float reverbPredelay = 0.0f;   // samples
    } delayReverbBlock;

    struct LofiBlockValues
    {
        float holdPeriod = 1.0f;
        float quantSteps = 32768.0f; // quantisation steps per unit
    } lofiBlock;

    void setParameter(const char* paramID, float value);
    void prepare(double newSampleRate, int maxBlockSize);
    void snapSmoothers();
    void process(float* left, float* right, int numSamples);
    MORTHWICK_NEVER_INLINE float distort(float x, float drive, int type);

    // Latency of the whole engine in samples, valid after prepare.
    int latencySamples() const { return vocoder.fftSize; }

    // Stages of the chain, in chain order. Each advances its own smoothers exactly once per
    // sample, whether it is active or not.
    void prepareCharacterStages();
    void updateCharacterBlock();
    float applyLevelMatch(float v, float dryL, float dryR);
    float applyGrowl(float v);
    float applyRasp(float v);
    float applyRingModulator(float v);
    float applyDistortion(float v);
    float applyFilter(float v);

    void prepareModulationStages();
    void updateModulationBlock();
    float applyWobble(float v);
    void applyLegion(float v, float& l, float& r);
    void applyReverse(float& l, float& r);
    void refreshReverseFeedback();
    void noteReverseWrite(float written);

    void prepareDelay();
    void prepareReverb();
    void updateDelayReverbBlock();
    MORTHWICK_NEVER_INLINE void applyDelay(float& l, float& r);
    void applyReverb(float& l, float& r);

    void prepareLofi();
    void updateLofiBlock();
    MORTHWICK_NEVER_INLINE void applyLofi(float& l, float& r);

    static float safetyClip(float x);
};

} // namespace morthwick
