// Opening and closing the window while the audio runs, closing it with a menu open, and the
// processor outliving its window. Run under the address sanitizer as well.

#include "WindowUnderTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace window_test;

namespace
{
// The audio thread of a host: blocks of noise through the processor, with some automation
// arriving on the same thread, until told to stop.
struct AudioThread
{
    MorthwickProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread{[this] { run(); }};

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(7);
        auto* pitch = processor.parameterState.getParameter("pitch");
        auto* stutter = processor.parameterState.getParameter("stutterOn");
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(c, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock(buffer, midi);
            const int n = ++blocks;
            if (n % 4 == 0)
                pitch->setValueNotifyingHost(random.nextFloat());
            if (n % 16 == 0)
                stutter->setValueNotifyingHost(stutter->getValue() < 0.5f ? 1.0f : 0.0f);
        }
    }
};

// Headless there is no screen to measure a menu against; this stands in for one while a test
// needs it.
struct StandInDisplay
{
    bool added = false;

    StandInDisplay()
    {
        auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
        if (displays.displays.isEmpty())
        {
            juce::Displays::Display display;
            display.totalArea = display.userArea = {0, 0, 1920, 1080};
            display.isMain = true;
            display.scale = 1.0;
            display.dpi = 96.0;
            displays.displays.add(display);
            added = true;
        }
    }

    ~StandInDisplay()
    {
        if (added)
            const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays())
                .displays.clear();
    }
};

juce::Label* textOf(juce::ComboBox& box)
{
    for (int i = 0; i < box.getNumChildComponents(); ++i)
        if (auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(i)))
            return label;
    return nullptr;
}

// Opens the box's menu as the box itself does (its look-and-feel, its options, a callback that
// knows when the box is gone), inside the given parent component instead of a desktop window
// of its own, which would need a screen.
void openMenuInside(juce::ComboBox& box, juce::Component& parent, std::atomic<int>& results)
{
    auto menu = *box.getRootMenu();
    auto& lookAndFeel = box.getLookAndFeel();
    menu.setLookAndFeel(&lookAndFeel);
    auto* label = textOf(box);
    ASSERT_NE(label, nullptr);
    menu.showMenuAsync(
        lookAndFeel.getOptionsForComboBoxPopupMenu(box, *label).withParentComponent(&parent),
        juce::ModalCallbackFunction::create(
            [&results, target = juce::Component::SafePointer<juce::ComboBox>(&box)](int)
            {
                if (target != nullptr)
                    target->hidePopup();
                ++results;
            }));
}
} // namespace

TEST(EditorLifetime, OpenAndCloseFiftyTimesWhileTheAudioRuns)
{
    MorthwickProcessor processor;
    processor.prepareToPlay(44100.0, 256);
    AudioThread audio{processor};

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(dynamic_cast<MorthwickEditor*>(editor.get()), nullptr);
        EXPECT_EQ(processor.getActiveEditor(), editor.get());
        // Let timer ticks and the automation's posted updates reach the window.
        runMessageLoop(round % 5 == 0 ? 40 : 3);
        editor.reset();
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }
    // Posted updates for windows that are gone must find nothing to do.
    runMessageLoop(20);
    audio.stop();
    EXPECT_GT(audio.blocks.load(), 0);
    processor.releaseResources();
}

TEST(EditorLifetime, ClosingWithAChoiceMenuOpenClosesTheMenu)
{
    // The menu is opened inside a stand-in display; with a real screen it would need keyboard
    // focus to stay open, so the check is made where the tests run, without one.
    if (!juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "runs without a display";
    StandInDisplay display;
    juce::Component hostWindow;
    hostWindow.setSize(1400, 1000);
    std::atomic<int> results{0};

    MorthwickProcessor processor;
    auto editor = std::make_unique<MorthwickEditor>(processor);
    hostWindow.addAndMakeVisible(*editor);
    EditorInspector inspector{*editor};

    ASSERT_NO_FATAL_FAILURE(openMenuInside(inspector.distTypeBox(), hostWindow, results));
    // Without a display the program never counts as the foreground application, so an open
    // menu closes itself at its first timer tick: look at it before the loop runs again.
    ASSERT_EQ(hostWindow.getNumChildComponents(), 2) << "the menu did not open";
    juce::Component::SafePointer<juce::Component> menuWindow(hostWindow.getChildComponent(1));
    EXPECT_TRUE(menuWindow->isVisible());
    EXPECT_EQ(&menuWindow->getLookAndFeel(), &inspector.lookAndFeel());

    editor.reset();
    // The menu closes with the window, not a moment later when it notices the box is gone.
    EXPECT_TRUE(menuWindow == nullptr || !menuWindow->isVisible());

    // The menu went with the window: no menu is active, nothing is left modal, and the
    // menu's own window has been deleted by the next turn of the loop.
    runMessageLoop(20);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ(hostWindow.getNumChildComponents(), 0);
    EXPECT_EQ(results.load(), 1);

    // The host window still draws.
    const auto image = hostWindow.createComponentSnapshot(hostWindow.getLocalBounds());
    EXPECT_TRUE(image.isValid());
}

TEST(EditorLifetime, TheProcessorsWindowCanCloseBeforeTheProcessor)
{
    auto processor = std::make_unique<MorthwickProcessor>();
    EXPECT_TRUE(processor->hasEditor());
    auto* editor = processor->createEditorIfNeeded();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(processor->createEditorIfNeeded(), editor);
    EXPECT_EQ(editor->getWidth(), 1180);
    EXPECT_EQ(editor->getHeight(), 850);
    runMessageLoop(40);

    delete editor;
    EXPECT_EQ(processor->getActiveEditor(), nullptr);

    // A second window for the same processor, then the processor goes after it.
    std::unique_ptr<juce::AudioProcessorEditor> again(processor->createEditorIfNeeded());
    ASSERT_NE(again, nullptr);
    runMessageLoop(40);
    again.reset();
    processor.reset();
    runMessageLoop(10);
}
