// A host built on JUCE's own VST3 hosting handles a restart request that reaches it off its
// message thread later, on that thread, by which time the host may have released the instance.
// Here the instance is released right after a state restore and right after a program change,
// and the host's message loop runs afterwards; under AddressSanitizer a request still on its way
// shows as a use after free.

#include "HostPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
constexpr int hellhound = 6;
constexpr int rounds = 4;

void letTheHostsMessagesRun()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
}

// Gives a request sent from one of the plug-in's own threads time to reach the host before the
// host releases the instance, without the host's message loop running in between.
void letThePluginsThreadsRun()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Loads the plug-in, does `action` as the host's last call, then releases the instance while
// the plug-in's threads run, and runs the host's messages; a few rounds of it.
void releaseRightAfter(const std::function<void(juce::AudioPluginInstance&, int round)>& action)
{
    for (int round = 0; round < rounds; ++round)
    {
        morthwick::test::LoadedPlugin host;
        host.load(48000.0, 512);
        ASSERT_NE(host.plugin, nullptr);
        host.plugin->prepareToPlay(48000.0, 512);
        action(*host.plugin, round);
        letThePluginsThreadsRun();
        host.plugin.reset();
        letTheHostsMessagesRun();
    }
}

TEST(Vst3HostRelease, ReleasedRightAfterAStateRestore)
{
    releaseRightAfter(
        [](juce::AudioPluginInstance& plugin, int)
        {
            plugin.setCurrentProgram(hellhound);
            juce::MemoryBlock state;
            plugin.getStateInformation(state);
            plugin.setCurrentProgram(1);
            plugin.setStateInformation(state.getData(), int(state.getSize()));
        });
}

TEST(Vst3HostRelease, ReleasedRightAfterAProgramChange)
{
    releaseRightAfter([](juce::AudioPluginInstance& plugin, int round)
                      { plugin.setCurrentProgram(hellhound + round); });
}
} // namespace
