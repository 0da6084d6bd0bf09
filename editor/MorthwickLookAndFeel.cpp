/*
 * Overrides of the LookAndFeel_V4 hooks for buttons, combo boxes, labels and rotary sliders. The
 * font and typeface queries pass straight to the V4 base class, and a label's font is taken from
 * the label itself.
 */
#include "MorthwickLookAndFeel.h"

MorthwickLookAndFeel::MorthwickLookAndFeel() = default;
MorthwickLookAndFeel::~MorthwickLookAndFeel() = default;

void MorthwickLookAndFeel::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&,
                                                bool, bool)
{
}

juce::Font MorthwickLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    return juce::LookAndFeel_V4::getTextButtonFont(button, buttonHeight);
}

void MorthwickLookAndFeel::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int,
                                        juce::ComboBox&)
{
}

juce::Font MorthwickLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return juce::LookAndFeel_V4::getComboBoxFont(box);
}

juce::Font MorthwickLookAndFeel::getLabelFont(juce::Label& label)
{
    // The label's own font is used, so whatever font was set on a label is what it is drawn with.
    return label.getFont();
}

void MorthwickLookAndFeel::drawRotarySlider(juce::Graphics&, int, int, int, int, float, float,
                                            float, juce::Slider&)
{
}

juce::Typeface::Ptr MorthwickLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}
