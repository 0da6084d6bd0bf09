#pragma once

// Small helpers for the drawing tests: paint into a cleared image, compare sampled pixels with
// expected colours, and a stand-in window through which a mouse can hover over a component
// without a display.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace pixelprobe
{
inline juce::Image paintInto(int width, int height,
                             const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    paint(g);
    return image;
}

// The pixel under a point given in the logical coordinates of an image drawn at `scale`.
inline juce::Colour at(const juce::Image& image, float x, float y, float scale)
{
    return image.getPixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

inline juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Each of red, green and blue within `tolerance` of the expected colour's.
inline ::testing::AssertionResult rgbNear(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const int dr = std::abs(int(actual.getRed()) - int(expected.getRed()));
    const int dg = std::abs(int(actual.getGreen()) - int(expected.getGreen()));
    const int db = std::abs(int(actual.getBlue()) - int(expected.getBlue()));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << actual.toDisplayString(true) << " is not near "
           << expected.toDisplayString(true) << " (tolerance " << tolerance << ")";
}

inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

class HoverPeer : public juce::ComponentPeer
{
public:
    HoverPeer(juce::Component& owner, int styleFlags) : juce::ComponentPeer(owner, styleFlags) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        return p + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - bounds.getPosition().toFloat();
    }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> localPos, bool) const override
    {
        return bounds.withZeroOrigin().contains(localPos);
    }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

// A top-level stand-in window; moveMouseTo puts the main mouse over a point of it.
class HoverWindow : public juce::Component
{
public:
    HoverWindow(int width, int height)
    {
        setBounds(0, 0, width, height);
        setVisible(true);
        addToDesktop(0);
    }
    ~HoverWindow() override
    {
        moveMouseTo({-1000.0f, -1000.0f});
        removeFromDesktop();
    }

    void moveMouseTo(juce::Point<float> position)
    {
        if (auto* peer = getPeer())
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position,
                                   juce::ModifierKeys::noModifiers,
                                   juce::MouseInputSource::defaultPressure, 0.0f, ++eventTime());
    }

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
    {
        return new HoverPeer(*this, styleFlags);
    }

private:
    // The mouse ignores events older than its last one, whichever window sent it.
    static juce::int64& eventTime()
    {
        static juce::int64 time = 1000;
        return time;
    }
};
} // namespace pixelprobe
