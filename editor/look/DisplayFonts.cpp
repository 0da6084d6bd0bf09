/*
 * Decides once per process which installed face draws the display family, and rewrites fonts that
 * ask for it. findDisplayFace prefers the family itself, then the first substitute whose family
 * and style are both installed, and otherwise returns an empty face. displayFace keeps that answer
 * in a local static, and withDisplayFaceResolved passes every other font through unchanged.
 */
#include "look/DisplayFonts.h"

const char* const displayFamilyName = "Impact";

namespace
{
// Both the family and its style must be installed, compared without regard to case.
bool hasFace(const juce::StringArray& families, const juce::String& family,
             const juce::String& style)
{
    return families.contains(family, true) &&
           juce::Font::findAllTypefaceStyles(family).contains(style, true);
}

InstalledFace findDisplayFace()
{
    // Heavy condensed faces from the distribution's free font packages, closest first. The
    // install script adds the first one.
    static const InstalledFace substitutes[] = {
        {"Yanone Kaffeesatz", "Bold"},      {"OSP-DIN", "DIN"},
        {"Open Sans Condensed", "Bold"},    {"Roboto Condensed", "Bold"},
        {"Liberation Sans Narrow", "Bold"}, {"DejaVu Sans", "Condensed Bold"},
    };

    const auto families = juce::Font::findAllTypefaceNames();
    for (const auto& name : families)
        if (name.equalsIgnoreCase(displayFamilyName))
            return {name, "Regular"};

    for (const auto& face : substitutes)
        if (hasFace(families, face.family, face.style))
            return face;
    return {};
}
} // namespace

const InstalledFace& displayFace()
{
    static const InstalledFace face = findDisplayFace();
    return face;
}

juce::Font withDisplayFaceResolved(const juce::Font& font)
{
    if (!font.getTypefaceName().equalsIgnoreCase(displayFamilyName))
        return font;

    const auto& face = displayFace();
    if (face.family.equalsIgnoreCase(displayFamilyName))
        return font;

    juce::Font resolved(font);
    // No substitute was found, so the default sans-serif in bold stands in.
    if (face.family.isEmpty())
    {
        resolved.setTypefaceName(juce::Font::getDefaultSansSerifFontName());
        resolved.setBold(true);
        return resolved;
    }
    resolved.setTypefaceName(face.family);
    resolved.setTypefaceStyle(face.style);
    return resolved;
}
