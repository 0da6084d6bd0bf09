// The processor's parameter state runs timers and async updates on JUCE's message thread, so
// every test runs with the message manager set up (no window is ever opened).

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
