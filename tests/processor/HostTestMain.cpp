// The hosted plug-in and the VST3 hosting both need JUCE's message manager; the tests run
// on this thread as a host's message thread, without opening any window.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
