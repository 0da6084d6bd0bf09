// Wobble, the six-voice legion doubler and the reverse echoes.

#include "VoiceEngine.h"

namespace morthwick
{

void VoiceEngine::prepareModulationStages() {}

void VoiceEngine::updateModulationBlock() {}

float VoiceEngine::applyWobble(float v)
{
    wobbleSmoother.next();
    return v;
}

void VoiceEngine::applyLegion(float v, float& l, float& r)
{
    legionSmoother.next();
    legionSpreadSmoother.next();
    l = v;
    r = v;
}

void VoiceEngine::applyReverse(float&, float&) { reverseMixSmoother.next(); }

} // namespace morthwick
