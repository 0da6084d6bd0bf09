#include "ArtworkCache.h"

#include "ArtworkThreads.h"

namespace
{
// Lives until the GUI shuts down, so no image outlasts the library that owns its memory.
class ArtworkCache : private juce::DeletedAtShutdown
{
public:
    ~ArtworkCache() override { clearSingletonInstance(); }

    ArtworkScene scene;
    ArtworkImages images;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(ArtworkCache)
};

JUCE_IMPLEMENT_SINGLETON(ArtworkCache)
} // namespace

ArtworkImages cachedArtwork(const ArtworkScene& scene)
{
    auto* cache = ArtworkCache::getInstance();
    if (!cache->images.background.isValid() || cache->scene != scene)
    {
        cache->images = renderArtwork(scene, {false, artworkThreadCount()});
        cache->scene = scene;
    }
    return cache->images;
}

juce::Image cachedWindowScaleBackground(const juce::Image& background)
{
    auto* cache = ArtworkCache::getInstanceWithoutCreating();
    if (cache == nullptr || !background.isValid() || cache->images.background != background)
        return {};
    return cache->images.backgroundAtWindowScale;
}

ArtworkScene cachedArtworkScene()
{
    auto* cache = ArtworkCache::getInstanceWithoutCreating();
    return cache != nullptr ? cache->scene : ArtworkScene{};
}

void forgetCachedArtwork()
{
    if (auto* cache = ArtworkCache::getInstanceWithoutCreating())
    {
        cache->images = {};
        cache->scene = {};
    }
}
