#include "ProceduralTextures.h"

std::uint32_t latticeHash(int, int, std::uint32_t)
{
    return 0;
}
float hashToUnit(std::uint32_t)
{
    return 0.0f;
}
float valueNoise(float, float, std::uint32_t)
{
    return 0.0f;
}
float fractalNoise(float, float, std::uint32_t, int)
{
    return 0.0f;
}
SurfaceRgb surfaceColour(float, float, float, int)
{
    return {};
}
void distressImage(juce::Image&, float, float, int) {}
juce::Font impactFont(float height)
{
    return juce::Font(height);
}
juce::Font defaultBoldFont(float height)
{
    return juce::Font(height, juce::Font::bold);
}

juce::Image renderDistressedText(const juce::String&, int, int, const juce::Font&, juce::Colour,
                                 juce::Justification, float, float, int, float)
{
    return {};
}

void drawEmblem(juce::Graphics&, juce::Rectangle<float>) {}
