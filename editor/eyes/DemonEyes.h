#pragma once

// The pair of glowing eyes that follow the output level, glance around and blink.

#include "eyes/EyeGlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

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

    juce::Random rng;

    EyeGlowCache glowCache;
    bool fastPainting = true;
    // The size the kept glows were rendered for.
    juce::Rectangle<int> glowBounds;
};
