#pragma once

// The pair of glowing eyes that follow the output level, glance around and blink.

#include <juce_gui_basics/juce_gui_basics.h>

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
};
