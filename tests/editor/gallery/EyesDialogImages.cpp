// The eyes at rest, in the middle of a blink and hot, and the save and message dialogs over a
// dark stand-in for the window.

#include "Gallery.h"
#include "HeadlessWindow.h"
#include "MessageLoop.h"
#include "PngFile.h"
#include "eyes/DemonEyes.h"
#include "look/MorthwickLookAndFeel.h"
#include "look/PresetDialog.h"
#include "pixels/ProceduralTextures.h"

#include <array>
#include <memory>

namespace
{
constexpr int editorWidth = 1180;
constexpr int editorHeight = 850;

// The eyes sit on the window's dark panel; a plain near-black ground shows their glow.
juce::Image eyesOnPanel(DemonEyes& eyes, float scale)
{
    eyes.setBounds(0, 0, 254, 96);
    juce::Image image(juce::Image::ARGB, juce::roundToInt(254 * scale),
                      juce::roundToInt(96 * scale), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff100b09u));
    g.addTransform(juce::AffineTransform::scale(scale));
    eyes.paintEntireComponent(g, false);
    return image;
}

void writeEyes(const juce::File& folder)
{
    DemonEyes resting(11);
    writePng(eyesOnPanel(resting, 3.0f), folder.getChildFile("eyes-rest.png"));

    DemonEyes blinking(11);
    // The second step of a blink at 30 frames a second, the lid nearly shut.
    for (int tick = 0; tick < 91 || blinking.blinkPhase < 0.3f; ++tick)
        blinking.update(0.02f, 1.0f / 30.0f);
    writePng(eyesOnPanel(blinking, 3.0f), folder.getChildFile("eyes-mid-blink.png"));

    DemonEyes hot(11);
    for (int tick = 0; tick < 45; ++tick)
        hot.update(0.9f, 1.0f / 30.0f);
    if (hot.blinkPhase >= 0.0f)
        hot.brightness = hot.glow * 0.38f + 0.62f;
    writePng(eyesOnPanel(hot, 3.0f), folder.getChildFile("eyes-hot.png"));
    writePng(eyesOnPanel(hot, 1.0f), folder.getChildFile("eyes-hot-1x.png"));
}

// A dark window with a few controls for the dialog to dim.
class Backdrop : public HeadlessWindow
{
public:
    Backdrop() : HeadlessWindow(editorWidth, editorHeight)
    {
        setLookAndFeel(&lookAndFeel);
        for (int i = 0; i < 6; ++i)
        {
            auto& knob = knobs[static_cast<size_t>(i)];
            knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
            knob.setRange(0.0, 1.0);
            knob.setValue(0.15 * (i + 1));
            knob.setBounds(80 + i * 180, 560, 90, 90);
            addAndMakeVisible(knob);
        }
    }
    ~Backdrop() override { setLookAndFeel(nullptr); }

    void paint(juce::Graphics& g) override
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a1c16u), 0.0f, 0.0f,
                                               juce::Colour(0xff0b0807u), 0.0f,
                                               static_cast<float>(getHeight()), false));
        g.fillAll();
        g.setColour(EditorPalette::flame);
        g.setFont(impactFont(64.0f));
        g.drawText("MORTHWICK", getLocalBounds().withHeight(140), juce::Justification::centred);
    }

private:
    MorthwickLookAndFeel lookAndFeel;
    std::array<juce::Slider, 6> knobs;
};

void writeDialog(const juce::File& folder, const juce::String& fileName, bool withField,
                 const juce::String& title, const juce::String& message,
                 const juce::StringArray& buttons)
{
    Backdrop window;
    window.show();
    auto dialog = std::make_unique<PresetDialog>(title, message, withField, "Brimstone Choir",
                                                 buttons, [](int, const juce::String&) {});
    dialog->setBounds(window.getLocalBounds());
    window.addAndMakeVisible(*dialog);
    // Lets the deferred focus arrive, so the field shows its selected suggestion.
    runMessageLoop(30);
    writePng(window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f),
             folder.getChildFile(fileName));
    window.removeChildComponent(dialog.get());
}
} // namespace

void writeEyesAndDialogImages(const juce::File& folder)
{
    writeEyes(folder);
    writeDialog(folder, "dialog-save.png", true, "SAVE PRESET",
                "Name your preset:", {"Save", "Cancel"});
    writeDialog(folder, "dialog-message.png", false, "Couldn't save preset",
                "The preset file could not be written. Check that the preset folder exists and "
                "that you may write to it.",
                {"OK"});
}
