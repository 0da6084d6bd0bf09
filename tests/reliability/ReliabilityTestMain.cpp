// The parameter state and the processor expect JUCE's message manager, so every test runs with
// it set up (no window is ever opened). The test thread is the message thread.
//
// A program linking SoundFingerprint.cpp also answers --write-fingerprints <folder>, which
// renders every factory program and writes the reference files instead of testing.

#include "ProcessorHarness.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

#ifdef MORTHWICK_FINGERPRINT_WRITER
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--write-fingerprints") == 0)
            return morthwick::test::writeFingerprints(argv[i + 1]);
#endif

    return RUN_ALL_TESTS();
}
