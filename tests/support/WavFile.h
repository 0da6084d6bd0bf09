#pragma once

// Reads the fixtures' sound files for the tests and the benchmarks: 16-bit PCM WAV, first
// channel only, as floats in -1..1. An unreadable or foreign file gives an empty signal.

#include <vector>

namespace morthwick::test
{
std::vector<float> readWav16FirstChannel(const char* path);
} // namespace morthwick::test
