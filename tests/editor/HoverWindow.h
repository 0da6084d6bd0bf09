#pragma once

// A stand-in top-level window through which the mouse can hover over a component without a
// display. Only what needs no live pointer position works: isMouseOverOrDragging does,
// isMouseOver (which asks the system where the pointer is) does not.

#include <juce_gui_basics/juce_gui_basics.h>

namespace pixelprobe
{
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
