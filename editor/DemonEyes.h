#pragma once

// The pair of glowing eyes that follow the output level, glance around and blink.

#include "EyeGlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

class DemonEyes : public juce::Component
{
public:
    DemonEyes() = default;
    // Seeds the animation's generator, so a test can replay the same animation.
    explicit DemonEyes(std::int64_t seed) : rng(seed) {}
    ~DemonEyes() override = default;

    // One animation step of dt seconds for a linear output level; repaints.
    void update(float level, float dt);

    void paint(juce::Graphics& g) override;

    // Off: every repaint blurs the glows anew instead of tinting the kept ones; the reference
    // picture for the fast painting.
    void setFastPainting(bool shouldBeFast);

    // Number of glow entries kept; bounded by EyeGlowCache::capacity.
    std::size_t glowCacheSize() const { return glowCache.size(); }

    // Starts blurring the glows the next paint needs on a worker thread, so that the first paint
    // after the eyes get their bounds does not blur them itself. Call it after setBounds.
    void prepareGlows();

    // True while glows blurred by prepareGlows wait to be taken by the next paint.
    bool hasPreparedGlows() const { return preparedGlows.valid(); }

    float glow = 0.3f;
    float brightness = 1.0f;
    float blinkTimer = 3.0f;
    float blinkPhase = -1.0f;
    float gazeX = 0.0f;
    float targetGazeX = 0.0f;
    float gazeY = 0.0f;
    float targetGazeY = 0.0f;
    float gazeTimer = 1.0f;
    float hot = 0.0f;
    float jitter = 0.0f;

private:
    void drawEye(juce::Graphics& g, juce::Point<float> centre, float width, float size, float tilt,
                 bool mirrored);

    // Takes the glows of prepareGlows into the cache when they fit the current size and
    // painting, waiting for the worker only then and when asked to. False while a worker runs
    // on.
    bool takePreparedGlows(bool waitForThem);

    juce::Random rng;

    EyeGlowCache glowCache;
    bool fastPainting = true;
    // The size the kept glows were rendered for.
    juce::Rectangle<int> glowBounds;

    struct PreparedGlow
    {
        int eye = 0;
        int level = 0;
        EyeGlowMasks masks;
    };
    // The size the worker blurs for.
    juce::Rectangle<int> preparedBounds;
    // Declared last, so that it is destroyed first: destroying it waits for the worker.
    std::future<std::vector<PreparedGlow>> preparedGlows;
};
