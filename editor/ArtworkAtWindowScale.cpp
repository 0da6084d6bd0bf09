/*
 * Builds window-sized copies of the artwork. The backdrop is the background stretched to the
 * window. The underlay is the patch of backdrop under the title's offset box with the offset title
 * drawn over it, and the title is the overlay stretched to the title box. madeFor compares stored
 * inputs with new ones to tell whether the copies still fit. titleOpacity and titleAlpha map a
 * flicker amount to the title's opacity.
 */
#include "ArtworkAtWindowScale.h"

#include "MorthwickLookAndFeel.h"

ArtworkAtWindowScale artworkAtWindowScale(const ArtworkImages& images,
                                          juce::Rectangle<int> titleArea, int width, int height)
{
    // The inputs are stored first so madeFor can compare them; a zero or negative size returns
    // with empty images.
    ArtworkAtWindowScale copies{images, titleArea, width, height, {}, {}, {}, {}};
    if (width <= 0 || height <= 0)
        return copies;

    // Cleared first: the framework's edge coverage leaves 1/256 of what lies below in the
    // rightmost column.
    copies.backdrop = juce::Image(juce::Image::RGB, width, height, true);
    {
        juce::Graphics g(copies.backdrop);
        g.drawImage(images.background, juce::Rectangle<int>(width, height).toFloat(),
                    juce::RectanglePlacement::stretchToFit);
    }

    const auto box = titleBox(titleArea);
    // Without a valid overlay, or with a box under one pixel, only the backdrop is made.
    if (!images.overlay.isValid() || box.getWidth() < 1.0f || box.getHeight() < 1.0f)
        return copies;

    const auto shadow = offsetTitleBox(titleArea);
    // The underlay covers the integer pixels around the float offset box. Drawing the backdrop at
    // minus its origin puts the matching window pixels at (0, 0), and the shadow box is shifted
    // the same way.
    const auto area = shadow.getSmallestIntegerContainer();
    copies.underlayPosition = area.getPosition();
    copies.underlay = juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g(copies.underlay);
        g.drawImageAt(copies.backdrop, -area.getX(), -area.getY());
        drawOffsetTitle(
            g, images.overlay,
            shadow.translated(static_cast<float>(-area.getX()), static_cast<float>(-area.getY())));
    }
    copies.title = juce::Image(juce::Image::ARGB, static_cast<int>(box.getWidth()),
                               static_cast<int>(box.getHeight()), true);
    {
        juce::Graphics g(copies.title);
        g.drawImage(images.overlay, copies.title.getBounds().toFloat(),
                    juce::RectanglePlacement::stretchToFit);
    }
    return copies;
}

bool madeFor(const ArtworkAtWindowScale& copies, const ArtworkImages& images,
             juce::Rectangle<int> titleArea, int width, int height)
{
    return copies.images.background == images.background &&
           copies.images.overlay == images.overlay && copies.titleArea == titleArea &&
           copies.width == width && copies.height == height;
}

juce::Rectangle<float> titleBox(juce::Rectangle<int> titleArea)
{
    return titleWithDrips(titleArea).toFloat();
}

juce::Rectangle<float> offsetTitleBox(juce::Rectangle<int> titleArea)
{
    return titleBox(titleArea) + titleShadowOffset;
}

void drawOffsetTitle(juce::Graphics& g, const juce::Image& overlay, juce::Rectangle<float> box)
{
    g.setColour(EditorPalette::black);
    g.setOpacity(offsetTitleOpacity);
    g.drawImage(overlay, box, juce::RectanglePlacement::stretchToFit);
}

float titleOpacity(float flicker)
{
    // Flicker 0 gives 1.0 and 0.5 gives 0.7; from about 0.92 up it is held at 0.45, and negative
    // flicker is held at 1.0.
    return juce::jlimit(0.45f, 1.0f, 1.0f - 0.6f * flicker);
}

juce::uint8 titleAlpha(float flicker)
{
    return EditorPalette::black.withAlpha(titleOpacity(flicker)).getAlpha();
}
