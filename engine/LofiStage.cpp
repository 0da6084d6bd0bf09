// Lo-fi: wow, flutter, band limits, sample hold, bit reduction, hiss and crackle.

#include "VoiceEngine.h"

namespace morthwick
{

void VoiceEngine::prepareLofi() {}

void VoiceEngine::updateLofiBlock() {}

void VoiceEngine::applyLofi(float&, float&)
{
    lofiSmoother.next();
    lofiNoiseSmoother.next();
}

} // namespace morthwick
