/*
 * Paints the window's backdrop, the flickering title with its fixed offset copy, and a glow frame
 * around each engaged performance module. At a physical pixel scale of one, paint keeps a
 * WindowScaleArtwork of window-sized copies and draws them unscaled; the copies are remade
 * whenever the images, the title area or the window size change. At any other scale, or without a
 * background image, it draws the full images stretched on every paint. The flicker member sets the
 * title's opacity, and the module frames are drawn last, over the artwork.
 */
#include "MorthwickEditor.h"

#include "ArtworkCache.h"
#include "ArtworkThreads.h"
#include "ProceduralTextures.h"

#include <cmath>

// The cached images are twice the window's resolution. Painted straight onto a display of the
// window's own scale, every repaint of the title (one per refresh tick) would resample the
// backdrop and both title copies; instead the first paint after a render makes copies at window
// scale (the backdrop, the backdrop under the title with the fixed offset copy on it, and the
// title itself), so a tick costs two plain image copies. They hold the same resampled pixels
// the direct draws would give. Displays of any other scale are painted from the full images.
struct MorthwickEditor::WindowScaleArtwork
{
    juce::Image background;
    juce::Image overlay;
    juce::Rectangle<int> titleArea;
    int width = 0;
    int height = 0;

    juce::Image backdrop;
    juce::Image underlay;
    juce::Point<int> underlayPosition;
    juce::Image title;

    // juce::Image equality means sharing the same pixel data, so a newly rendered image counts as
    // a change even when its pixels are identical.
    bool madeFrom(const juce::Image& backgroundImage, const juce::Image& overlayImage,
                  juce::Rectangle<int> area, int w, int h) const
    {
        return background == backgroundImage && overlay == overlayImage && titleArea == area &&
               width == w && height == h;
    }
};

namespace
{
// This opacity applies to the offset copy.
constexpr float offsetCopyOpacity = 0.65f;

// A flicker of 0 gives 1.0 and a flicker of 0.5 gives 0.7. From about 0.92 upwards the result
// stays at 0.45, and a negative flicker stays at 1.0.
float titleOpacity(float flicker)
{
    return juce::jlimit(0.45f, 1.0f, 1.0f - 0.6f * flicker);
}

// The title's box reaches 14 px below titleArea.
juce::Rectangle<float> titleBox(juce::Rectangle<int> titleArea)
{
    const auto t = titleArea.toFloat();
    return {t.getX(), t.getY(), t.getWidth(), std::max(t.getHeight() + 14.0f, 0.0f)};
}

// The shift is a fraction of a pixel, so the copy blends across neighbouring pixels rather than
// landing on whole ones.
juce::Rectangle<float> offsetCopyBox(juce::Rectangle<int> titleArea)
{
    return titleBox(titleArea).translated(2.5f, 3.5f);
}

bool paintsAtWindowScale(juce::Graphics& g)
{
    // The scale counts as one within a small tolerance, to allow for float rounding.
    return std::abs(g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
}

void drawOffsetCopy(juce::Graphics& g, const juce::Image& overlay, juce::Rectangle<float> box)
{
    g.setColour(EditorPalette::black);
    g.setOpacity(offsetCopyOpacity);
    g.drawImage(overlay, box, juce::RectanglePlacement::stretchToFit);
}

// Draws six rings at 1.5 px steps outside the module. Their alpha falls from 0.16 * 6/7 (about
// 0.137) at the first to 0.16/7 (about 0.023) at the sixth. Then come a red wash that fades out
// over the top 60% of the height, a 2 px frame, and the title if the module is wider than 40 px.
void drawEngagedModule(juce::Graphics& g, juce::Rectangle<float> b, const juce::String& title)
{
    const float x = b.getX();
    const float y = b.getY();
    const float w = b.getWidth();
    const float h = b.getHeight();
    for (int i = 1; i <= 6; ++i)
    {
        const auto fi = static_cast<float>(i);
        g.setColour(EditorPalette::flame.withAlpha((1.0f - fi / 7.0f) * 0.16f));
        g.drawRect(juce::Rectangle<float>(x - 1.5f * fi, y - 1.5f * fi,
                                          std::max(w + 3.0f * fi, 0.0f),
                                          std::max(h + 3.0f * fi, 0.0f)),
                   1.5f);
    }
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x298a1408u), x, y,
                                           EditorPalette::transparent, x, y + 0.6f * h, false));
    g.fillRect(b);
    g.setColour(EditorPalette::flame);
    g.drawRect(juce::Rectangle<float>(x + 1.0f, y + 1.0f, std::max(w - 2.0f, 0.0f),
                                      std::max(h - 2.0f, 0.0f)),
               2.0f);
    if (w - 40.0f <= 0.0f)
        return;
    g.setFont(impactFont(15.0f).withExtraKerningFactor(0.12f));
    g.drawText(title, panelTitleArea(b), juce::Justification::centredLeft, true);
}
} // namespace

void MorthwickEditor::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto titleArea = layout.titleArea;
    // Without a background image, the other branch fills a plain colour instead.
    const bool windowScale = backgroundImage.isValid() && paintsAtWindowScale(g);

    if (windowScale)
    {
        // The copies are remade whenever any input they were made from has changed.
        if (windowScaleArtwork == nullptr ||
            !windowScaleArtwork->madeFrom(backgroundImage, overlayImage, titleArea, width, height))
        {
            auto copies = std::make_shared<WindowScaleArtwork>();
            copies->background = backgroundImage;
            copies->overlay = overlayImage;
            copies->titleArea = titleArea;
            copies->width = width;
            copies->height = height;

            // The rendering made this copy already unless the images came from elsewhere.
            copies->backdrop = cachedWindowScaleBackground(backgroundImage);
            // When the background is exactly twice the window size, it is halved directly instead
            // of going through a general stretched draw.
            if (!copies->backdrop.isValid() && backgroundImage.getWidth() == 2 * width &&
                backgroundImage.getHeight() == 2 * height)
                copies->backdrop = halvedImage(backgroundImage, artworkThreadCount());
            if (!copies->backdrop.isValid())
            {
                copies->backdrop = juce::Image(juce::Image::RGB, width, height, true);
                juce::Graphics c(copies->backdrop);
                c.drawImage(backgroundImage, getLocalBounds().toFloat(),
                            juce::RectanglePlacement::stretchToFit);
            }
            const auto box = titleBox(titleArea);
            // Without an overlay, or with a box under 1 px, the underlay stays invalid, and only
            // the backdrop is drawn below.
            if (overlayImage.isValid() && box.getWidth() >= 1.0f && box.getHeight() >= 1.0f)
            {
                const auto shadow = offsetCopyBox(titleArea);
                // Example: titleArea (292, 8, 330, 70) gives a shadow of (294.5, 11.5, 330, 84),
                // whose integer container is (294, 11, 331, 85).
                const auto area = shadow.getSmallestIntegerContainer();
                copies->underlayPosition = area.getPosition();
                copies->underlay =
                    juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
                {
                    juce::Graphics c(copies->underlay);
                    // The backdrop is drawn at a negative offset so that the underlay's pixels
                    // line up with the window; the underlay is opaque, so RGB is enough.
                    c.drawImageAt(copies->backdrop, -area.getX(), -area.getY());
                    drawOffsetCopy(c, overlayImage,
                                   shadow.translated(static_cast<float>(-area.getX()),
                                                     static_cast<float>(-area.getY())));
                }
                // The title keeps its transparency, and its size is truncated to whole pixels, for
                // example 330 × 84.
                copies->title = juce::Image(juce::Image::ARGB, static_cast<int>(box.getWidth()),
                                            static_cast<int>(box.getHeight()), true);
                {
                    juce::Graphics c(copies->title);
                    c.drawImage(overlayImage, copies->title.getBounds().toFloat(),
                                juce::RectanglePlacement::stretchToFit);
                }
            }
            // The previous copies are released here, so at most one set is ever kept.
            windowScaleArtwork = std::move(copies);
        }

        const auto& copies = *windowScaleArtwork;
        g.drawImageAt(copies.backdrop, 0, 0);
        if (copies.underlay.isValid())
        {
            // The underlay restores the backdrop, with the offset copy baked in, under the title.
            // Only the title is then drawn at the flickering opacity.
            g.drawImageAt(copies.underlay, copies.underlayPosition.x, copies.underlayPosition.y);
            g.setColour(EditorPalette::black);
            g.setOpacity(titleOpacity(flicker));
            g.drawImageAt(copies.title, titleArea.getX(), titleArea.getY());
            // Opacity is reset so the module frames draw at full strength.
            g.setOpacity(1.0f);
        }
    }
    else
    {
        if (backgroundImage.isValid())
            g.drawImage(backgroundImage, getLocalBounds().toFloat(),
                        juce::RectanglePlacement::stretchToFit);
        else
            g.fillAll(juce::Colour(0xff1d1815u));

        if (overlayImage.isValid())
        {
            // A fixed, fainter copy down and to the right; only the upper copy flickers.
            drawOffsetCopy(g, overlayImage, offsetCopyBox(titleArea));
            g.setOpacity(titleOpacity(flicker));
            g.drawImage(overlayImage, titleBox(titleArea), juce::RectanglePlacement::stretchToFit);
            g.setOpacity(1.0f);
        }
    }

    // A frame is drawn for each module whose power button is on, using its laid-out bounds and its
    // title.
    for (size_t i = 0; i < modules.size(); ++i)
        if (modules[i].powerButton.getToggleState())
            drawEngagedModule(g, layout.modules[i].bounds.toFloat(), modules[i].entry->title);
}
