/*
 * Declares the editor's named colours and its look-and-feel class. The colours are inline
 * constants, so every file that includes this header shares one definition of each.
 * MorthwickLookAndFeel overrides the drawing of text-button backgrounds, combo boxes and rotary
 * sliders. It also overrides the fonts of text buttons, combo boxes and labels, and the typeface
 * lookup. It keeps the grain image its knobs are textured with.
 */
#pragma once

// The forged-iron look of every control and popup of the editor, and the editor's named colours.

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorPalette
{
inline const juce::Colour ember{0xffd2452au};
inline const juce::Colour flame{0xffff6a3du};
inline const juce::Colour fire{0xffff7a1au};
inline const juce::Colour blaze{0xffff3b22u};
inline const juce::Colour ash{0xffa8997cu};
inline const juce::Colour brass{0xffc99a22u};
inline const juce::Colour bone{0xffd6c7a6u};
inline const juce::Colour oxide{0xff9a4518u};
inline const juce::Colour darkOxide{0xff4a1d0cu};
inline const juce::Colour blood{0xffb3141cu};
inline const juce::Colour white{0xffffffffu};
inline const juce::Colour black{0xff000000u};
inline const juce::Colour copper{0xffc0702au};
inline const juce::Colour transparent{0x00000000u};
} // namespace EditorPalette

class MorthwickLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MorthwickLookAndFeel();
    ~MorthwickLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                              const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                      int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    juce::Font getLabelFont(juce::Label& label) override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle,
                          juce::Slider& slider) override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // The image is invalid when it could not be made; drawRotarySlider checks isValid before
    // drawing it.
    const juce::Image& getGrainTexture() const { return grainTexture; }

private:
    // Built in the constructor and released in the destructor.
    juce::Image grainTexture;
};
