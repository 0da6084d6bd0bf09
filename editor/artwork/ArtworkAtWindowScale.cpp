#include "artwork/ArtworkAtWindowScale.h"

#include "artwork/ArtworkUpscale.h"
#include "look/MorthwickLookAndFeel.h"
#include "pixels/BackgroundTask.h"
#include "pixels/PixelRows.h"

#include <algorithm>

namespace
{
constexpr int channels = 3; // bytes of a juce::PixelRGB

// The framework's stretched draw of the backdrop into the window's size.
void drawStretched(const juce::Image& backdrop, juce::Image& target)
{
    juce::Graphics g(target);
    g.drawImage(backdrop, target.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// The backdrop at exactly half its size as that draw gives it: at this one scale each pixel is
// the rounded mean of the four it covers, computed here in bands of rows on `threads` threads;
// only the last column is taken from the draw itself, whose coverage of it stops 1/256 short of
// full.
juce::Image halved(const juce::Image& backdrop, int threads)
{
    const juce::Image::BitmapData from(backdrop, juce::Image::BitmapData::readOnly);
    const int width = from.width / 2;
    const int height = from.height / 2;
    PixelRows rows(juce::Image::RGB, width, height);
    shareRowBands(
        {height, 16}, threads,
        [&](int firstRow, int endRow)
        {
            for (int y = firstRow; y < endRow; ++y)
            {
                const auto* upper = from.getLinePointer(2 * y);
                const auto* lower = from.getLinePointer(2 * y + 1);
                auto* out = rows.row(y);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < channels; ++c)
                    {
                        const int left = 2 * x * channels + c;
                        const int right = left + channels;
                        out[x * channels + c] = static_cast<juce::uint8>(
                            (upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2);
                    }
            }
        });
    auto image = rows.toImage();
    // The default quality is what the stretched draw uses.
    drawLastColumnAsTheFramework(backdrop, 0.5f, juce::Graphics::mediumResamplingQuality, image);
    return image;
}
} // namespace

ArtworkAtWindowScale artworkAtWindowScale(const ArtworkImages& images,
                                          juce::Rectangle<int> titleArea, int width, int height)
{
    ArtworkAtWindowScale copies{images, titleArea, width, height, {}, {}, {}, {}};
    if (width <= 0 || height <= 0)
        return copies;

    const auto& background = images.background;
    if (background.isValid() && background.getFormat() == juce::Image::RGB &&
        background.getWidth() == 2 * width && background.getHeight() == 2 * height)
        copies.backdrop = halved(background, backgroundThreadCount());
    else
    {
        // Cleared first: the framework's edge coverage leaves 1/256 of what lies below in the
        // rightmost column.
        copies.backdrop = juce::Image(juce::Image::RGB, width, height, true);
        drawStretched(background, copies.backdrop);
    }

    const auto box = titleBox(titleArea);
    if (!images.overlay.isValid() || box.getWidth() < 1.0f || box.getHeight() < 1.0f)
        return copies;

    const auto shadow = offsetTitleBox(titleArea);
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
    return juce::jlimit(0.45f, 1.0f, 1.0f - 0.6f * flicker);
}

juce::uint8 titleAlpha(float flicker)
{
    return EditorPalette::black.withAlpha(titleOpacity(flicker)).getAlpha();
}
