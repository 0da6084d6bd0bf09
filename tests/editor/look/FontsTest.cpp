// Lettering asks for the condensed display face by name; where the system lacks it, the
// look-and-feel draws it with the closest heavy condensed face installed, never with the thin,
// wide regular fallback of the font system.

#include "look/DisplayFonts.h"
#include "look/MorthwickLookAndFeel.h"
#include "pixels/ProceduralTextures.h"

#include <gtest/gtest.h>

namespace
{
// Matches the family name against the font system's list of installed typeface names, ignoring
// case because the second argument of contains is true.
bool isInstalled(const juce::String& family)
{
    return juce::Font::findAllTypefaceNames().contains(family, true);
}

// Asks a plain LookAndFeel_V4, not the Morthwick one, which typeface it gives a 20 px default
// font. The result is the family that is drawn when no remapping is involved.
juce::String defaultSansFamily()
{
    return juce::LookAndFeel_V4().getTypefaceForFont(juce::Font(20.0f))->getName();
}
} // namespace

// The expected face falls through a ladder: Impact if installed, then the family the install
// script adds (in Bold), then the default sans in bold when no display face is known. The check
// after the ladder applies in every case.
TEST(Fonts, DisplayRequestIsDrawnWithTheBestInstalledFace)
{
    MorthwickLookAndFeel lookAndFeel;
    const auto typeface = lookAndFeel.getTypefaceForFont(impactFont(100.0f));
    ASSERT_NE(typeface, nullptr);

    if (isInstalled("Impact"))
        EXPECT_EQ(typeface->getName(), "Impact");
    else if (isInstalled("Yanone Kaffeesatz")) // what the install script adds
    {
        EXPECT_EQ(typeface->getName(), "Yanone Kaffeesatz");
        EXPECT_EQ(typeface->getStyle(), "Bold");
    }
    else if (displayFace().family.isEmpty())
    {
        EXPECT_EQ(typeface->getName(), defaultSansFamily());
        EXPECT_TRUE(typeface->getStyle().containsIgnoreCase("Bold")) << typeface->getStyle();
    }
    // The font's own typeface pointer is resolved while lookAndFeel is the default, so it has to
    // agree with the direct getTypefaceForFont answer above.
    EXPECT_EQ(typeface->getName(), impactFont(100.0f).getTypefacePtr()->getName())
        << "fonts drawn while the look-and-feel lives must use the same mapping";
}

TEST(Fonts, DisplayLetteringIsMarkedlyNarrowerThanTheDefaultSans)
{
    MorthwickLookAndFeel lookAndFeel;
    if (displayFace().family.isEmpty())
        GTEST_SKIP() << "no condensed face installed (run scripts/install-deps.sh)";

    // At 100 px, nine capitals must be wider than 100 px, which rules out an empty or zero-width
    // face. They must also be under 80 % of the default sans width.
    const float display = impactFont(100.0f).getStringWidthFloat("MORTHWICK");
    const float regular = juce::Font(100.0f).getStringWidthFloat("MORTHWICK");
    EXPECT_GT(display, 100.0f);
    EXPECT_LT(display, 0.8f * regular) << display << " vs " << regular;
}

TEST(Fonts, DefaultBoldIsTheDefaultSansInBold)
{
    MorthwickLookAndFeel lookAndFeel;
    // defaultBoldFont must keep the exact requested height and the bold flag, and must resolve to
    // the same family defaultSansFamily reports.
    const auto font = defaultBoldFont(13.0f);
    EXPECT_TRUE(font.isBold());
    EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
    const auto typeface = font.getTypefacePtr();
    EXPECT_EQ(typeface->getName(), defaultSansFamily());
    EXPECT_TRUE(typeface->getStyle().containsIgnoreCase("Bold")) << typeface->getStyle();
}

TEST(Fonts, OtherFamiliesAreNotRemapped)
{
    MorthwickLookAndFeel lookAndFeel;
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font(20.0f))->getName(), defaultSansFamily());
    const auto impact = impactFont(20.0f);
    // The request itself keeps the name Impact, its height and no bold flag. The look-and-feel
    // substitutes the face only when the typeface is looked up.
    EXPECT_EQ(impact.getTypefaceName(), "Impact") << "the request keeps its own name";
    EXPECT_FLOAT_EQ(impact.getHeight(), 20.0f);
    EXPECT_FALSE(impact.isBold());
}

// Constructing each MorthwickLookAndFeel makes it the default. Destroying the inner one hands the
// default back to the outer one, and once both are gone the default is no longer of this type.
TEST(Fonts, TheMappingFollowsTheLookAndFeelsLifetime)
{
    {
        MorthwickLookAndFeel first;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first);
        {
            MorthwickLookAndFeel second;
            EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &second);
        }
        // The survivor takes over, so an open window keeps its lettering.
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first);
        // This is checked only when a display face exists but Impact does not, because an
        // installed Impact is used as it is.
        if (!displayFace().family.isEmpty() && !isInstalled("Impact"))
        {
            EXPECT_EQ(impactFont(30.0f).getTypefacePtr()->getName(), displayFace().family);
        }
    }
    EXPECT_EQ(dynamic_cast<MorthwickLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()),
              nullptr);
}
