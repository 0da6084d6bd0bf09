#include "artwork/ArtworkRenderer.h"

#include "artwork/ArtworkBaseImage.h"
#include "artwork/ArtworkPixels.h"
#include "artwork/ArtworkScratches.h"
#include "artwork/ArtworkUpscale.h"
#include "artwork/Emblem.h"
#include "look/MorthwickLookAndFeel.h"
#include "pixels/ProceduralTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Draws a lettering image into its area, stretched, at the opacity currently set.
void drawLettering(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid() && area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
}

// Worn lettering of the backdrop, always centred-left at twice the resolution. Sizes that leave
// no pixel (narrow panels, a tiny window) give no image at all.
juce::Image lettering(const juce::String& text, int width, int height, const juce::Font& font,
                      juce::Colour colour, float threshold, int seed, float kerning)
{
    if (width <= 0 || height <= 0)
        return {};
    return renderDistressedText(text, width, height, font, colour, juce::Justification::centredLeft,
                                2.0f, threshold, seed, kerning);
}

// The lettering for an area of the layout, one image pixel pair per window unit.
juce::Image lettering(const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                      juce::Colour colour, float threshold, int seed, float kerning)
{
    return lettering(text, area.getWidth(), area.getHeight(), font, colour, threshold, seed,
                     kerning);
}

// Every worn text of the backdrop. The images depend on nothing drawn before them.
struct BackdropLettering
{
    std::vector<juce::Image> panelTitles; // one per titled panel, in list order
    juce::Image rack, name, subtitle, slogan, tagline, preset;

    explicit BackdropLettering(const ArtworkScene& scene)
    {
        for (const auto& title : panelTitleLettering(scene))
            panelTitles.push_back(lettering(title.title, title.imageWidth, title.imageHeight,
                                            impactFont(15.0f), title.colour, 0.2f, title.seed,
                                            0.12f));
        rack = lettering("FX RACK", scene.rackCaption, impactFont(15.0f),
                         EditorPalette::flame.withAlpha(0.9f), 0.22f, 31, 0.3f);

        name = lettering(ArtworkText::name, scene.nameLine, impactFont(25.0f),
                         juce::Colour(0xffeadfc4u), 0.24f, 4242, 0.08f);
        subtitle = lettering(ArtworkText::subtitle, scene.subtitleLine, impactFont(17.0f),
                             EditorPalette::copper, 0.24f, 4343, 0.2f);
        slogan = lettering(ArtworkText::slogan, scene.sloganLine, defaultBoldFont(9.0f),
                           EditorPalette::ash, 0.15f, 4444, 0.3f);

        const juce::String taglineText =
            juce::String(ArtworkText::tagline) + "  //  V" + JucePlugin_VersionString;
        tagline = lettering(taglineText, scene.taglineArea, defaultBoldFont(10.5f),
                            EditorPalette::ash, 0.15f, 99, 0.16f);
        preset = lettering("PRESET", scene.presetCaption, impactFont(14.0f), EditorPalette::bone,
                           0.2f, 7, 0.15f);
    }
};

// Vector work and lettering over the upscaled and scratched base, in window units. The
// generator continues from the scratches and serves every panel bolt and the recess rivets in
// that order, so the drip lengths depend on everything drawn before them.
class BackdropPainter
{
public:
    BackdropPainter(juce::Image& image, juce::Graphics& graphics, const ArtworkScene& artworkScene,
                    const BackdropLettering& backdropLettering, juce::Random& generator)
        : target(image), g(graphics), scene(artworkScene), texts(backdropLettering),
          random(generator)
    {
    }

    void paint()
    {
        panels();
        wells();
        eyesRecessFrame();
        rackCaption();
        dividerLines();
        emblemPanel();
        nameBlock();
        tagline();
        presetCaption();
    }

private:
    void screw(float cx, float cy, float r)
    {
        g.setColour(EditorPalette::black.withAlpha(static_cast<juce::uint8>(153)));
        g.fillEllipse(cx - r + 1.0f, cy - r + 1.5f, 2.0f * r, 2.0f * r);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff8a7a68u), cx - 0.4f * r,
                                               cy - 0.5f * r, juce::Colour(0xff2a201au), cx + r,
                                               cy + r, true));
        g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour(EditorPalette::oxide.withAlpha(static_cast<juce::uint8>(140)));
        g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 1.2f);
        g.setColour(EditorPalette::darkOxide.withAlpha(static_cast<juce::uint8>(89)));
        const float drip = random.nextFloat() * 9.0f + 3.0f;
        g.fillRect(cx - 0.8f, cy + r, 1.6f, drip);
    }

    void panelFrame(juce::Rectangle<float> bounds, bool highlighted)
    {
        const float x = bounds.getX();
        const float y = bounds.getY();
        const float w = bounds.getWidth();
        const float h = bounds.getHeight();
        g.setColour(EditorPalette::white.withAlpha(static_cast<juce::uint8>(18)));
        g.drawLine(x + 2.0f, y + 1.0f, x + w - 2.0f, y + 1.0f, 1.0f);
        g.setColour(EditorPalette::black.withAlpha(static_cast<juce::uint8>(140)));
        g.drawRect(bounds, 1.0f);
        if (highlighted)
        {
            g.setColour(EditorPalette::ember.withAlpha(static_cast<juce::uint8>(115)));
            g.drawRect(juce::Rectangle<float>(x + 2.0f, y + 2.0f, std::max(w - 4.0f, 0.0f),
                                              std::max(h - 4.0f, 0.0f)),
                       1.5f);
        }
        screw(x + 6.0f, y + 6.0f, 3.0f);
        screw(x + w - 6.0f, y + 6.0f, 3.0f);
        screw(x + 6.0f, y + h - 6.0f, 3.0f);
        screw(x + w - 6.0f, y + h - 6.0f, 3.0f);
    }

    void panels()
    {
        const auto titles = panelTitleLettering(scene);
        size_t title = 0;
        for (const auto& panel : scene.panels)
        {
            panelFrame(panel.bounds, panel.highlighted);
            if (panel.title.isEmpty())
                continue;
            g.setOpacity(1.0f);
            drawLettering(g, texts.panelTitles[title], titles[title].area);
            ++title;
        }
    }

    void wells()
    {
        for (const auto& well : {scene.stepGridArea, scene.meterArea})
        {
            if (well.getWidth() <= 0 || well.getHeight() <= 0)
                continue;
            const auto r = well.toFloat();
            g.setColour(EditorPalette::black.withAlpha(0.6f));
            g.fillRoundedRectangle(r.getX() - 4.0f, r.getY() - 4.0f,
                                   std::max(r.getWidth() + 8.0f, 0.0f),
                                   std::max(r.getHeight() + 8.0f, 0.0f), 4.0f);
        }
    }

    void eyesRecessFrame()
    {
        const auto e = scene.eyesPanel.toFloat();
        const float ex = e.getX();
        const float ey = e.getY();
        const float ew = e.getWidth();
        const float eh = e.getHeight();
        g.setColour(EditorPalette::black.withAlpha(0.8f));
        g.drawRect(e, 3.0f);
        g.setColour(juce::Colour(0xff3a2a20u));
        g.drawRect(juce::Rectangle<float>(ex - 3.0f, ey - 3.0f, std::max(ew + 6.0f, 0.0f),
                                          std::max(eh + 6.0f, 0.0f)),
                   3.0f);
        g.setColour(EditorPalette::oxide.withAlpha(0.5f));
        g.drawRect(juce::Rectangle<float>(ex - 4.5f, ey - 4.5f, std::max(ew + 9.0f, 0.0f),
                                          std::max(eh + 9.0f, 0.0f)),
                   1.0f);
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 2; ++j)
            {
                const auto fi = static_cast<float>(i);
                const float cx = ex + fi * ew / 2.0f + (fi - 1.0f) * 1.5f;
                const float cy = j == 0 ? ey - 1.5f : ey + eh + 1.5f;
                screw(cx, cy, 3.2f);
            }
        }
    }

    void rackCaption()
    {
        g.setOpacity(1.0f);
        drawLettering(g, texts.rack, scene.rackCaption.toFloat());
    }

    void dividerLines()
    {
        const auto strip = scene.dividerStrip.toFloat();
        const auto w = static_cast<float>(scene.width);
        g.setColour(EditorPalette::black.withAlpha(0.75f));
        g.drawLine(0.0f, strip.getY(), w, strip.getY(), 1.5f);
        g.drawLine(0.0f, strip.getY() + strip.getHeight(), w, strip.getY() + strip.getHeight(),
                   1.5f);
    }

    void emblemPanel()
    {
        const auto p = scene.emblemPanel.toFloat();
        g.setColour(EditorPalette::bone.withAlpha(0.22f));
        g.drawRect(juce::Rectangle<float>(p.getX() + 5.0f, p.getY() + 5.0f,
                                          std::max(p.getWidth() - 10.0f, 0.0f),
                                          std::max(p.getHeight() - 10.0f, 0.0f)),
                   1.0f);

        // Drawn through a Graphics of its own over just the emblem's part of the image: its
        // disc clip and glow would otherwise each build and copy edge tables as tall as the
        // whole backdrop, which made this small emblem the slowest step of the painting. The
        // part holds the emblem, its shadow and the glow's blur whole, so no pixel changes.
        const auto part = emblemPart(scene.emblemArea);
        if (part.isEmpty())
            return;
        auto pixels = target.getClippedImage(part);
        juce::Graphics emblem(pixels);
        emblem.setOrigin(-part.getPosition());
        emblem.addTransform(juce::AffineTransform::scale(2.0f));
        drawEmblem(emblem, scene.emblemArea.toFloat());
    }

    // The emblem's area in image pixels, with room for its offset shadow, clipped to the image.
    juce::Rectangle<int> emblemPart(juce::Rectangle<int> area) const
    {
        return (area.expanded(4) * 2).getIntersection(target.getBounds());
    }

    void nameBlock()
    {
        // A window too narrow for the block leaves it out rather than make an empty image.
        if (scene.nameLine.getWidth() <= 0)
            return;
        // The first two lines also have a fainter copy a little down and to the right.
        const auto shadow = juce::Point<float>(1.5f, 2.0f);
        const auto nameLine = scene.nameLine.toFloat();
        const auto subtitleLine = scene.subtitleLine.toFloat();
        g.setColour(EditorPalette::black);
        g.setOpacity(0.7f);
        drawLettering(g, texts.name, nameLine + shadow);
        g.setOpacity(1.0f);
        drawLettering(g, texts.name, nameLine);
        g.setOpacity(0.7f);
        drawLettering(g, texts.subtitle, subtitleLine + shadow);
        g.setOpacity(1.0f);
        drawLettering(g, texts.subtitle, subtitleLine);
        drawLettering(g, texts.slogan, scene.sloganLine.toFloat());
    }

    void tagline()
    {
        g.setOpacity(1.0f);
        drawLettering(g, texts.tagline, scene.taglineArea.toFloat());
    }

    void presetCaption()
    {
        g.setOpacity(1.0f);
        drawLettering(g, texts.preset, scene.presetCaption.toFloat());
    }

    juce::Image& target;
    juce::Graphics& g;
    const ArtworkScene& scene;
    const BackdropLettering& texts;
    juce::Random& random;
};

// The width of the union of the glyph boxes of one line, zero-width glyphs left out.
float inkWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Rectangle<float> box;
    bool found = false;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto glyph = glyphs.getGlyph(i).getBounds();
        if (glyph.getWidth() <= 0.0f)
            continue;
        box = found ? box.getUnion(glyph) : glyph;
        found = true;
    }
    return box.getWidth();
}

// The lowest row with enough strong ink, in window units; 49.6 when no row has it.
float lowerEdgeOfLettering(const juce::Image& overlay)
{
    const juce::Image::BitmapData pixels(overlay, juce::Image::BitmapData::readOnly);
    for (int row = pixels.height - 1; row >= 0; --row)
    {
        int strong = 0;
        for (int x = 0; x < pixels.width; x += 2)
            if (pixels.getPixelColour(x, row).getAlpha() > 160)
                ++strong;
        if (strong > 6)
            return static_cast<float>(row) / 2.0f;
    }
    return 49.6f;
}

// Every text of the artwork: the backdrop's worn lettering and the title overlay.
struct ArtworkLettering
{
    BackdropLettering backdrop;
    juce::Image title;

    explicit ArtworkLettering(const ArtworkScene& scene)
        : backdrop(scene), title(renderTitleOverlay(scene.titleArea))
    {
    }
};

// The upscaled base image with the scratches over it, and the generator that drew them, which
// the painting goes on with.
struct ScratchedBackdrop
{
    juce::Image image;
    juce::Random random;
};

ScratchedBackdrop plainScratchedBackdrop(const ArtworkScene& scene)
{
    ScratchedBackdrop backdrop{doubledImage(renderBaseImagePlain(scene), 1),
                               juce::Random(scratchSeed)};
    const auto scratches = scratchesOf(scene, backdrop.random);
    juce::Graphics g(backdrop.image);
    drawScratches(g, scratches);
    return backdrop;
}

ArtworkImages paintedArtwork(const ArtworkScene& scene, ScratchedBackdrop backdrop,
                             const ArtworkLettering& texts)
{
    ArtworkImages images{backdrop.image, texts.title};
    juce::Graphics g(images.background);
    g.addTransform(juce::AffineTransform::scale(2.0f));
    BackdropPainter(images.background, g, scene, texts.backdrop, backdrop.random).paint();
    return images;
}
} // namespace

std::vector<PanelTitleLettering> panelTitleLettering(const ArtworkScene& scene)
{
    std::vector<PanelTitleLettering> titles;
    int seed = 10;
    for (const auto& panel : scene.panels)
    {
        if (panel.title.isEmpty())
            continue;
        const auto area = panelTitleArea(panel.bounds.toNearestInt());
        titles.push_back({panel.title, seed++,
                          panel.highlighted ? EditorPalette::flame : EditorPalette::bone,
                          area.toFloat(), area.getWidth(), area.getHeight()});
    }
    return titles;
}

juce::Image renderTitleOverlay(juce::Rectangle<int> titleArea)
{
    const auto tw = static_cast<float>(titleArea.getWidth());
    const auto withDrips = titleWithDrips(titleArea);
    const auto imageWidth = 2 * withDrips.getWidth();
    const auto imageHeight = 2 * withDrips.getHeight();
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};

    const juce::String title = "MORTHWICK";
    juce::Image overlay(juce::Image::ARGB, imageWidth, imageHeight, true);
    auto font = impactFont(62.0f).withExtraKerningFactor(0.04f);
    const float width = inkWidth(font, title);
    if (width > tw - 8.0f)
        font.setHeight((tw - 8.0f) * 62.0f / width);

    {
        juce::Graphics g(overlay);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        g.setGradientFill(juce::ColourGradient(EditorPalette::flame, 0.0f, 8.0f,
                                               juce::Colour(0xff7a1008u), 0.0f, 62.0f, false));
        g.setFont(font);
        if (tw - 4.0f > 0.0f)
            g.drawText(title, juce::Rectangle<float>(2.0f, 0.0f, tw - 4.0f, 62.0f),
                       juce::Justification::centredLeft, false);
    }

    juce::GlyphArrangement placed;
    placed.addLineOfText(font, title, 2.0f, 0.0f);
    const float bw = placed.getBoundingBox(0, -1, true).getWidth();

    const float dripY = lowerEdgeOfLettering(overlay);
    distressImage(overlay, 2.0f, 0.3f, 666);

    // The drips come after the wear, so they stay whole.
    juce::Graphics g(overlay);
    g.addTransform(juce::AffineTransform::scale(2.0f));
    juce::Random random(13);
    const float span = std::min(bw, tw - 6.0f) - 16.0f;
    g.setColour(juce::Colour(0xffa0160cu));
    for (int i = 0; i < 11; ++i)
    {
        const float x = span * random.nextFloat() + 10.0f;
        const float length = random.nextFloat() * 14.0f + 5.0f;
        const float thickness = random.nextFloat() * 2.2f + 2.0f;
        g.fillRoundedRectangle(x - thickness / 2.0f, dripY - 5.0f, thickness, length,
                               thickness / 2.0f);
        g.fillEllipse(x - 0.8f * thickness, dripY - 5.0f + length - thickness, 1.6f * thickness,
                      1.9f * thickness);
    }
    return overlay;
}

ArtworkImages renderArtwork(const ArtworkScene& scene, const ArtworkRenderOptions& options)
{
    if (scene.width <= 0 || scene.height <= 0)
        return {};
    if (!options.plain)
    {
        ArtworkPixels pixels(scene, std::max(1, options.threads));
        // Lettered while the helpers compute the pixels.
        const ArtworkLettering texts(scene);
        auto taken = pixels.take();
        return paintedArtwork(scene, {taken.scratched, taken.random}, texts);
    }
    const ArtworkLettering texts(scene);
    return paintedArtwork(scene, plainScratchedBackdrop(scene), texts);
}
