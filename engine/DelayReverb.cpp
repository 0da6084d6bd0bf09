// The four delay types and the eight-line reverb.

#include "VoiceEngine.h"

namespace morthwick
{

void VoiceEngine::prepareDelay() {}

void VoiceEngine::prepareReverb() {}

void VoiceEngine::updateDelayReverbBlock() {}

void VoiceEngine::applyDelay(float&, float&)
{
    delayMixSmoother.next();
    delayTimeSmoother.next();
    delayFeedbackSmoother.next();
}

void VoiceEngine::applyReverb(float&, float&) { reverbMixSmoother.next(); }

} // namespace morthwick
