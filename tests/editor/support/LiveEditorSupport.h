#pragma once

// What the tests of the window's live parts share: a preset folder of their own, an open
// window on a real processor, a way to let posted calls run, a recorder of repainted regions,
// a reader of the lit meter segments and a check of the dialog on show.

#include "EditorInspector.h"
#include "MessageLoop.h"
#include "ParameterValues.h"
#include "PixelProbe.h"
#include "PngFile.h"
#include "TemporaryPresetHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace live
{
// Counts the repaints of a component and keeps the regions asked for; installed as the
// component's cached image, which every repaint of that component goes through.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        regions.push_back(area);
        return true;
    }
    void releaseResources() override {}

    void clear()
    {
        wholeRepaints = 0;
        regions.clear();
    }
    bool asked(juce::Rectangle<int> area) const
    {
        return std::find(regions.begin(), regions.end(), area) != regions.end();
    }

    int wholeRepaints = 0;
    std::vector<juce::Rectangle<int>> regions;
};

inline RepaintRecorder& recordRepaints(juce::Component& component)
{
    auto* recorder = new RepaintRecorder;
    component.setVisible(true);
    component.setCachedComponentImage(recorder);
    // Installing it repaints the component once.
    recorder->clear();
    return *recorder;
}

// The segments of one meter drawn at bounds, bottom (index 0) to top, as lit or dark.
inline std::vector<bool> litSegments(const juce::Image& image, juce::Rectangle<float> bounds)
{
    const auto well = bounds.withTrimmedBottom(juce::jmin(bounds.getHeight(), 14.0f));
    const auto segmentHeight = (well.getHeight() - 4.0f) / 18.0f;
    std::vector<bool> lit;
    for (int i = 1; i <= 18; ++i)
    {
        const auto y =
            well.getBottom() - 2.0f - float(i) * segmentHeight + (segmentHeight - 1.5f) / 2.0f;
        const auto pixel = image.getPixelAt(juce::roundToInt(well.getCentreX()), int(y));
        lit.push_back(juce::jmax(pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 0x60);
    }
    return lit;
}

inline int countLit(const std::vector<bool>& segments)
{
    int n = 0;
    for (bool lit : segments)
        n += lit ? 1 : 0;
    return n;
}

// The bounds of the IN and OUT meters inside a meter area, as the window lays them out.
inline juce::Rectangle<float> inMeterBounds(juce::Rectangle<int> meterArea)
{
    const auto width = float(meterArea.getWidth() - 4 - 6) / 2.0f;
    return {float(meterArea.getX() + 2), float(meterArea.getY() + 4), width,
            float(meterArea.getHeight() - 8)};
}

inline juce::Rectangle<float> outMeterBounds(juce::Rectangle<int> meterArea)
{
    return inMeterBounds(meterArea).translated(inMeterBounds(meterArea).getWidth() + 6.0f, 0.0f);
}

// Where the tests write the images to look at: beside the test program, inside the build.
inline juce::File imageFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("live-images");
}

struct ExpectedDialog
{
    juce::String title;
    juce::String message;
    bool hasTextField = false;
    juce::String text;
    juce::StringArray buttons;
};

// The dialog on show has these texts: its buttons and field are read directly, and its title
// and message by comparing it, pixel by pixel, with a dialog made from the expected texts.
inline ::testing::AssertionResult showsDialog(EditorInspector ui, const ExpectedDialog& expected)
{
    auto* dialog = ui.activeDialog();
    if (dialog == nullptr)
        return ::testing::AssertionFailure() << "no dialog is shown";
    if (dialog->getParentComponent() != &ui.editor || !dialog->isVisible() ||
        dialog->getBounds() != ui.editor.getLocalBounds())
        return ::testing::AssertionFailure() << "the dialog does not cover the window";
    if (ui.editor.getIndexOfChildComponent(dialog) != ui.editor.getNumChildComponents() - 1)
        return ::testing::AssertionFailure() << "the dialog is not in front";

    juce::StringArray buttons;
    for (int i = 0; i < dialog->getNumButtons(); ++i)
        buttons.add(dialog->getButton(i)->getButtonText());
    if (buttons != expected.buttons)
        return ::testing::AssertionFailure()
               << "buttons [" << buttons.joinIntoString(", ") << "], expected ["
               << expected.buttons.joinIntoString(", ") << "]";

    const bool hasField = dialog->getTextField().getParentComponent() == dialog;
    if (hasField != expected.hasTextField)
        return ::testing::AssertionFailure() << (hasField ? "a" : "no") << " text field";
    if (hasField && dialog->getTextField().getText() != expected.text)
        return ::testing::AssertionFailure() << "field text \"" << dialog->getTextField().getText()
                                             << "\", expected \"" << expected.text << "\"";

    PresetDialog reference(expected.title, expected.message, expected.hasTextField, expected.text,
                           expected.buttons, nullptr);
    reference.setLookAndFeel(&dialog->getLookAndFeel());
    reference.setBounds(dialog->getBounds());
    const auto shown = pixelprobe::snapshot(*dialog);
    const auto wanted = pixelprobe::snapshot(reference);
    reference.setLookAndFeel(nullptr);
    if (!pixelprobe::sameBytes(shown, wanted))
    {
        writePng(shown, imageFolder().getChildFile("dialog-shown.png"));
        writePng(wanted, imageFolder().getChildFile("dialog-expected.png"));
        return ::testing::AssertionFailure()
               << "the dialog's title or message is not \"" << expected.title << "\" / \""
               << expected.message << "\" (images in " << imageFolder().getFullPathName() << ")";
    }
    return ::testing::AssertionSuccess();
}

inline ExpectedDialog messageDialog(const juce::String& title, const juce::String& message)
{
    return {title, message, false, {}, {"OK"}};
}

// Every test gets a home folder of its own, so the user's real presets are never read or
// written, and a window on a processor of its own.
class LiveEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(presetHome.enter("morthwick-live-test-"));
        home = presetHome.home;
        folder = presetHome.folder;
        processor = std::make_unique<MorthwickProcessor>();
    }

    void TearDown() override
    {
        closeEditor();
        drainMessages();
        processor.reset();
        presetHome.leave();
    }

    EditorInspector openEditor()
    {
        editor = std::make_unique<MorthwickEditor>(*processor);
        return ui();
    }

    // The window with its refresh timer stopped, for tests that drive the ticks themselves.
    EditorInspector open()
    {
        auto inspector = openEditor();
        inspector.stopTimer();
        return inspector;
    }

    void closeEditor() { editor.reset(); }

    EditorInspector ui() { return EditorInspector{*editor}; }

    // A preset file with the processor's current settings, saved under name.
    juce::File savePreset(const juce::String& name)
    {
        EXPECT_TRUE(processor->saveUserPreset(name)) << name;
        return MorthwickProcessor::getUserPresetFile(name);
    }

    juce::File writeFile(const juce::String& fileName, const juce::String& text)
    {
        EXPECT_TRUE(folder.createDirectory().wasOk());
        const auto file = folder.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text, false, false, nullptr));
        return file;
    }

    juce::StringArray presetFileNames() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
            names.add(file.getFileName());
        names.sort(false);
        return names;
    }

    // Answers the dialog on show as its button would, then lets the answer be handled.
    void answer(int buttonIndex)
    {
        auto* dialog = ui().activeDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_LT(buttonIndex, dialog->getNumButtons());
        dialog->getButton(buttonIndex)->triggerClick();
        drainMessages();
    }

    // Types a name into the SAVE dialog and presses its "Save" button.
    void saveAs(const juce::String& typed)
    {
        ui().showSaveDialog();
        auto* dialog = ui().activeDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getTextField().setText(typed, juce::dontSendNotification);
        answer(0);
    }

    juce::File home;
    juce::File folder;
    std::unique_ptr<MorthwickProcessor> processor;
    std::unique_ptr<MorthwickEditor> editor;

private:
    TemporaryPresetHome presetHome;
};
} // namespace live
