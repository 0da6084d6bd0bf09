// processBlock and processBlockBypassed must not allocate: every allocation made on this
// thread while a block runs is counted.

#include "AllocationCounter.h"
#include "MorthwickProcessor.h"

#include <gtest/gtest.h>

using morthwick::test::AllocationScope;

// The first scope checks the counter itself: one known new must count exactly 1. Only then does a
// count of 0 in the loop below mean the block allocated nothing.
TEST(RealTimeSafety, BlocksAllocateNothing)
{
    {
        AllocationScope counting;
        int* volatile probe = new int(1);
        delete probe;
        ASSERT_EQ(counting.count(), 1) << "the counter itself does not work";
    }

    MorthwickProcessor processor;
    // Each listed switch and mix is set to its top normalised value before prepareToPlay, so the
    // paths they enable are the ones being counted.
    for (const char* id : {"stutterOn", "stutterTails", "repeatOn", "tapeOn", "freezeOn", "diveOn",
                           "growl", "legion", "delayMix", "reverbMix", "lofi"})
        processor.parameterState.getParameter(id)->setValueNotifyingHost(1.0f);
    processor.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(1);
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);
        // Blocks 0, 7, 14 and so on are 17 samples long, so short blocks are counted too. The view
        // is built before the counting scope opens, so building it is not counted.
        const int n = block % 7 == 0 ? 17 : 512;
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        AllocationScope counting;
        // Blocks 4, 9, 14 and so on go through the bypassed path instead.
        if (block % 5 == 4)
            processor.processBlockBypassed(view, midi);
        else
            processor.processBlock(view, midi);
        EXPECT_EQ(counting.count(), 0) << "block " << block;
    }
}
