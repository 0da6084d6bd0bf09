/*
 * Paints the editor window in two ways. When there is a background image and device pixels equal
 * the window's units, it blits cached copies of the artwork sized for the window: the backdrop, an
 * optional underlay, and the title at the flicker opacity. Otherwise it stretches the full images
 * over the window or fills a plain colour, and draws the overlay title twice. Either way, each
 * module whose power switch is on then gets a fading halo, a tint and a frame. The cached copies
 * are rebuilt only when they no longer match the images, the title area or the window size.
 */
#include "window/MorthwickEditor.h"

#include "artwork/ArtworkAtWindowScale.h"
#include "pixels/ProceduralTextures.h"

#include <cmath>

namespace
{
// A display whose device pixels are the window's units paints the window-scale copies of the
// artwork; any other scale draws the double-resolution images straight (at twice the scale that
// is a plain copy as well).
bool paintsAtWindowScale(juce::Graphics& g)
{
    // A tolerance rather than an exact comparison, so a factory computed as 0.99999 still takes
    // the window-scale path.
    return std::abs(g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
}

// Ring i has alpha (1 - i / (rings + 1)) * 0.16, so outer rings are fainter. With four rings, ring
// 1 gets 0.128 and ring 4 gets 0.032.
void drawEngagedModule(juce::Graphics& g, const ModuleArea& area, const juce::String& title)
{
    const auto b = area.bounds.toFloat();
    const float x = b.getX();
    const float y = b.getY();
    const float w = b.getWidth();
    const float h = b.getHeight();
    constexpr auto rings = static_cast<float>(engagedHaloRings);
    for (int i = 1; i <= engagedHaloRings; ++i)
    {
        const float out = engagedHaloStep * static_cast<float>(i);
        g.setColour(EditorPalette::flame.withAlpha((1.0f - static_cast<float>(i) / (rings + 1.0f)) *
                                                   0.16f));
        // The clamps keep a rectangle's size from going negative for tiny bounds.
        g.drawRect(juce::Rectangle<float>(x - out, y - out, std::max(w + 2.0f * out, 0.0f),
                                          std::max(h + 2.0f * out, 0.0f)),
                   engagedHaloThickness);
    }
    // The tint fades out over the top 60% of the module.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x298a1408u), x, y,
                                           EditorPalette::transparent, x, y + 0.6f * h, false));
    g.fillRect(b);
    g.setColour(EditorPalette::flame);
    // Inset by one pixel so the 2-pixel stroke stays inside the module's bounds.
    g.drawRect(juce::Rectangle<float>(x + 1.0f, y + 1.0f, std::max(w - 2.0f, 0.0f),
                                      std::max(h - 2.0f, 0.0f)),
               2.0f);
    const auto titleArea = panelTitleArea(area.bounds);
    if (titleArea.isEmpty())
        return;
    g.setFont(impactFont(15.0f).withExtraKerningFactor(0.12f));
    g.drawText(title, titleArea.toFloat(), juce::Justification::centredLeft, true);
}
} // namespace

const ArtworkAtWindowScale& MorthwickEditor::artworkAtWindowScale()
{
    const ArtworkImages images{backgroundImage, overlayImage};
    // The cache is built on first use and again whenever madeFor says it was made for other
    // images, another title area or another window size.
    if (atWindowScale == nullptr ||
        !madeFor(*atWindowScale, images, layout.titleArea, getWidth(), getHeight()))
        atWindowScale = std::make_unique<ArtworkAtWindowScale>(
            ::artworkAtWindowScale(images, layout.titleArea, getWidth(), getHeight()));
    return *atWindowScale;
}

void MorthwickEditor::paint(juce::Graphics& g)
{
    const auto titleArea = layout.titleArea;
    if (backgroundImage.isValid() && paintsAtWindowScale(g))
    {
        const auto& copies = artworkAtWindowScale();
        g.drawImageAt(copies.backdrop, 0, 0);
        // The title copy is drawn only together with a valid underlay.
        if (copies.underlay.isValid())
        {
            g.drawImageAt(copies.underlay, copies.underlayPosition.x, copies.underlayPosition.y);
            // An opaque brush first, so the opacity below is the only thing that fades the title.
            g.setColour(EditorPalette::black);
            g.setOpacity(titleOpacity(flicker));
            g.drawImageAt(copies.title, titleArea.getX(), titleArea.getY());
            // Reset so the module halos drawn next are not faded by the title's flicker.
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
            drawOffsetTitle(g, overlayImage, offsetTitleBox(titleArea));
            g.setOpacity(titleOpacity(flicker));
            g.drawImage(overlayImage, titleBox(titleArea), juce::RectanglePlacement::stretchToFit);
            g.setOpacity(1.0f);
        }
    }

    // modules and layout.modules are indexed in parallel, so both must hold the same modules in
    // the same order.
    for (size_t i = 0; i < modules.size(); ++i)
        if (modules[i].powerButton.getToggleState())
            drawEngagedModule(g, layout.modules[i], modules[i].entry->title);
}
