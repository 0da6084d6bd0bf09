#include "Gallery.h"
#include "PngFile.h"

#include <iostream>

void writeFoundationImages(const juce::File& folder)
{
    for (auto& name : juce::Font::findAllTypefaceNames())
        std::cout << name << ": " << juce::Font::findAllTypefaceStyles(name).joinIntoString("|") << "\n";

    struct Candidate { const char* family; const char* style; };
    const Candidate candidates[] = {
        {"Bebas Neue", "Bold"}, {"Bebas Neue", "Regular"}, {"Yanone Kaffeesatz", "Bold"},
        {"Roboto Condensed", "Bold"}, {"Open Sans Condensed", "Bold"},
        {"Liberation Sans Narrow", "Bold"}, {"DejaVu Sans", "Condensed Bold"},
        {"Roadgeek 2014 Series C", "Regular"}, {"Roadgeek 2014 Series D", "Regular"},
        {"OSP-DIN", "DIN"}, {"Roboto", "Black"}, {"DejaVu Sans", "Bold"}};
    const int rowH = 70;
    juce::Image image(juce::Image::ARGB, 1300, rowH * (int) std::size(candidates), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff1a1411));
    int row = 0;
    for (auto& c : candidates)
    {
        juce::Font f(c.family, c.style, 44.0f);
        g.setColour(juce::Colour(0xffd6c7a6));
        g.setFont(f);
        g.drawText(juce::String("MORTHWICK  STUTTER TAPE STOP  Dry/Wet Couldn't"), 10, row * rowH + 4, 980, rowH - 24, juce::Justification::centredLeft);
        g.setFont(juce::Font(14.0f));
        g.setColour(juce::Colours::grey);
        g.drawText(juce::String(c.family) + " / " + c.style + " -> " + f.getTypefacePtr()->getName() + " " + f.getTypefacePtr()->getStyle(), 10, row * rowH + rowH - 20, 900, 18, juce::Justification::left);
        ++row;
    }
    writePng(image, folder.getChildFile("font-candidates.png"));
}
