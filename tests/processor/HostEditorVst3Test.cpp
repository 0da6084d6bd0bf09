// The host opens the plug-in's own window through the VST3 interface, at its default size, and
// closes it again, with the plug-in staying usable afterwards.

#include "HostPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
void runMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace

TEST(Vst3HostEditor, OpensTheOwnWindowAtItsDefaultSizeAndClosesIt)
{
    morthwick::test::LoadedPlugin loaded;
    ASSERT_NO_FATAL_FAILURE(loaded.load(44100.0, 512));
    auto& plugin = *loaded.plugin;
    EXPECT_TRUE(plugin.hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        // The plug-in's own window, not a generic parameter list: its size tells them apart.
        EXPECT_EQ(editor->getWidth(), 1180);
        EXPECT_EQ(editor->getHeight(), 850);
        EXPECT_EQ(plugin.getActiveEditor(), editor.get());
        runMessages(50);
        editor.reset();
        EXPECT_EQ(plugin.getActiveEditor(), nullptr);
        runMessages(20);
    }

    // Still processes after its window has gone.
    plugin.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    EXPECT_TRUE(std::isfinite(buffer.getSample(0, 0)));
    plugin.releaseResources();
}
