#pragma once

// A compact description of how a factory program sounds: the spoken phrase rendered through
// the processor at 48 kHz stereo, reduced to its level every 50 ms per channel and its energy
// in eight frequency bands. Stored as text in tests/fixtures/fingerprints/.

#include <string>
#include <vector>

namespace morthwick::test
{
struct SoundFingerprint
{
    int program = -1;
    std::vector<float> rmsLeftDb, rmsRightDb; // one value per 50 ms frame
    std::vector<float> bandDb;                // energy per band of bandEdgesHz
};

// The band edges in Hz; band i spans edges i to i + 1.
const std::vector<float>& bandEdgesHz();

// Renders factory program `program` (optionally with extra plain parameter values applied
// after it) and measures the result.
SoundFingerprint renderFingerprint(int program,
                                   const std::vector<std::pair<const char*, float>>& tweaks = {});

std::string toText(const SoundFingerprint& fingerprint, const std::string& programName);
bool fromText(const std::string& text, SoundFingerprint& fingerprint);

// Every way in which `fresh` differs from `reference` beyond the tolerances, one line each;
// empty when they match.
std::vector<std::string> compareFingerprints(const SoundFingerprint& reference,
                                             const SoundFingerprint& fresh);

std::string fingerprintFileName(int program);
} // namespace morthwick::test
