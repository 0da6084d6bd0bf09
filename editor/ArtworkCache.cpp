/*
 * Keeps one process-wide copy of the last rendered artwork and of its window-scale copies, on the
 * message thread. cachedArtwork either returns what the singleton holds, finishes the rendering
 * that startCachedArtwork began, or renders anew. Keeping new images drops the window-scale copies
 * made from the old ones, and windowScaleCopies rebuilds them lazily. The remaining functions
 * place, draw and fade the title's two copies.
 */
#include "ArtworkCache.h"

#include "ArtworkThreads.h"
#include "MorthwickLookAndFeel.h"

#include <algorithm>
#include <utility>

namespace
{
std::shared_ptr<const ArtworkAtWindowScale> drawnAtWindowScale(const ArtworkImages& images,
                                                               juce::Rectangle<int> titleArea,
                                                               int width, int height)
{
    auto copies = std::make_shared<ArtworkAtWindowScale>();
    // An empty result with null images is returned for a window of no area, so callers get a
    // non-null pointer in every case.
    if (width <= 0 || height <= 0)
        return copies;

    // Cleared first: the framework's edge coverage leaves 1/256 of what lies below in the
    // rightmost column.
    copies->backdrop = juce::Image(juce::Image::RGB, width, height, true);
    drawInRowBands(copies->backdrop, artworkThreadCount(),
                   [&](juce::Graphics& g)
                   {
                       g.drawImage(images.background, juce::Rectangle<int>(width, height).toFloat(),
                                   juce::RectanglePlacement::stretchToFit);
                   });

    const auto box = titleBox(titleArea);
    // When the overlay is missing or its box is under one unit wide or high, only the backdrop is
    // made and underlay stays null.
    if (!images.overlay.isValid() || box.getWidth() < 1.0f || box.getHeight() < 1.0f)
        return copies;

    const auto shadow = offsetTitleBox(titleArea);
    // The underlay is the integer rectangle that covers the offset box, so the offset copy's soft
    // edges fall inside it.
    const auto area = shadow.getSmallestIntegerContainer();
    copies->underlayPosition = area.getPosition();
    copies->underlay = juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g(copies->underlay);
        // The backdrop is copied in shifted by the area's position, so the underlay holds exactly
        // the backdrop pixels under it and can be blitted over them later.
        g.drawImageAt(copies->backdrop, -area.getX(), -area.getY());
        drawOffsetTitle(
            g, images.overlay,
            shadow.translated(static_cast<float>(-area.getX()), static_cast<float>(-area.getY())));
    }
    // The title image takes the box's size truncated to whole pixels, with the overlay stretched
    // to fill it.
    copies->title = juce::Image(juce::Image::ARGB, static_cast<int>(box.getWidth()),
                                static_cast<int>(box.getHeight()), true);
    {
        juce::Graphics g(copies->title);
        g.drawImage(images.overlay, copies->title.getBounds().toFloat(),
                    juce::RectanglePlacement::stretchToFit);
    }
    return copies;
}

using WindowScaleCopies = std::shared_ptr<const ArtworkAtWindowScale>;

// Lives until the GUI shuts down, so no image outlasts the library that owns its memory; work
// still under way then is waited for.
class ArtworkCache : private juce::DeletedAtShutdown
{
public:
    // forget() runs before the instance is cleared, so a rendering still under way is destroyed
    // while the cache exists.
    ~ArtworkCache() override
    {
        forget();
        clearSingletonInstance();
    }

    bool holds(const ArtworkScene& wanted) const
    {
        // An empty cache never counts as holding a scene, even the default empty scene, because
        // its background is null.
        return images.background.isValid() && scene == wanted;
    }

    void keep(const ArtworkScene& renderedScene, const ArtworkImages& renderedImages)
    {
        // The window-scale copies were drawn from the old images, so they are dropped and rebuilt
        // on the next request.
        atWindowScale = nullptr;
        images = renderedImages;
        scene = renderedScene;
    }

    // Made at the first paint at window scale.
    WindowScaleCopies windowScaleCopies()
    {
        if (atWindowScale == nullptr)
            atWindowScale = drawnAtWindowScale(images, scene.titleArea, scene.width, scene.height);
        return atWindowScale;
    }

    void forget()
    {
        renderingUnderWay = nullptr;
        atWindowScale = nullptr;
        images = {};
        scene = {};
    }

    ArtworkScene scene;
    ArtworkImages images;
    std::unique_ptr<ArtworkRendering> renderingUnderWay;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(ArtworkCache)

private:
    WindowScaleCopies atWindowScale;
};

JUCE_IMPLEMENT_SINGLETON(ArtworkCache)
} // namespace

ArtworkImages cachedArtwork(const ArtworkScene& scene)
{
    auto* cache = ArtworkCache::getInstance();
    if (!cache->holds(scene))
    {
        // The pending rendering is taken out of the cache, so whatever happens next, the cache no
        // longer points at it.
        auto rendering = std::exchange(cache->renderingUnderWay, nullptr);
        if (rendering == nullptr || rendering->scene() != scene)
        {
            // Reset before the new rendering is made, so the one for another scene is destroyed
            // first.
            rendering = nullptr;
            rendering = std::make_unique<ArtworkRendering>(scene, artworkThreadCount());
        }
        cache->keep(scene, rendering->finish());
    }
    return cache->images;
}

void startCachedArtwork(const ArtworkScene& scene)
{
    if (cachedOrUnderWay(scene))
        return;
    auto* cache = ArtworkCache::getInstance();
    cache->renderingUnderWay = nullptr;
    cache->renderingUnderWay = std::make_unique<ArtworkRendering>(scene, artworkThreadCount());
}

std::shared_ptr<const ArtworkAtWindowScale>
cachedArtworkAtWindowScale(const ArtworkImages& images, juce::Rectangle<int> titleArea, int width,
                           int height)
{
    // Never creates the singleton: with no cache, the copies are drawn fresh.
    auto* cache = ArtworkCache::getInstanceWithoutCreating();
    // Images match by the framework's image equality, which compares shared pixel data rather than
    // pixels. Any difference in size or title area means drawing anew, and that result is not
    // kept.
    const bool fromCache = cache != nullptr && images.background.isValid() &&
                           cache->images.background == images.background &&
                           cache->images.overlay == images.overlay &&
                           cache->scene.titleArea == titleArea && cache->scene.width == width &&
                           cache->scene.height == height;
    if (!fromCache)
        return drawnAtWindowScale(images, titleArea, width, height);
    return cache->windowScaleCopies();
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
    // For example, flicker 0 gives 1, flicker 0.5 gives 0.7, and flicker 1 gives 0.4, which is
    // raised to 0.45.
    return juce::jlimit(0.45f, 1.0f, 1.0f - 0.6f * flicker);
}

juce::uint8 titleAlpha(float flicker)
{
    return EditorPalette::black.withAlpha(titleOpacity(flicker)).getAlpha();
}

bool cachedOrUnderWay(const ArtworkScene& scene)
{
    auto* cache = ArtworkCache::getInstanceWithoutCreating();
    // A rendering counts only when it is for this very scene; a pending one for another scene does
    // not.
    return cache != nullptr &&
           (cache->holds(scene) ||
            (cache->renderingUnderWay != nullptr && cache->renderingUnderWay->scene() == scene));
}

ArtworkScene cachedArtworkScene()
{
    auto* cache = ArtworkCache::getInstanceWithoutCreating();
    // Without a cache, the default scene is returned, which holds() never matches.
    return cache != nullptr ? cache->scene : ArtworkScene{};
}

void forgetCachedArtwork()
{
    if (auto* cache = ArtworkCache::getInstanceWithoutCreating())
        cache->forget();
}
