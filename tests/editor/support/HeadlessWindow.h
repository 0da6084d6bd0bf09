#pragma once

// A top-level component that goes on the desktop without a display: its window is a stand-in
// peer that reports itself focused and draws nowhere. Components inside it are "showing", can
// take the keyboard focus, and receive mouse moves, clicks and key presses sent through the
// window. Only what needs no live pointer position works: isMouseOverOrDragging does,
// isMouseOver (which asks the system where the pointer is) does not.

#include <juce_gui_basics/juce_gui_basics.h>

class HeadlessPeer : public juce::ComponentPeer
{
public:
    HeadlessPeer(juce::Component& owner, int styleFlags) : juce::ComponentPeer(owner, styleFlags) {}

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

class HeadlessWindow : public juce::Component
{
public:
    HeadlessWindow(int width, int height)
    {
        setBounds(0, 0, width, height);
        setVisible(true);
    }
    ~HeadlessWindow() override
    {
        // The mouse outlives the window: it leaves, so nothing later thinks it is hovered.
        moveMouseTo({-1000.0f, -1000.0f});
        removeFromDesktop();
    }

    // Puts the window on the desktop; children added afterwards see parentHierarchyChanged while
    // showing, as they would in a real window.
    void show() { addToDesktop(0); }

    // Puts the main mouse, no button held, over a point of the window.
    void moveMouseTo(juce::Point<float> position)
    {
        if (auto* peer = getPeer())
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position,
                                   juce::ModifierKeys::noModifiers,
                                   juce::MouseInputSource::defaultPressure, 0.0f, ++eventTime());
    }

    // A left click at a point of the window: press and release through the window's peer.
    void click(juce::Point<float> position)
    {
        auto* peer = getPeer();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent(source, position, juce::ModifierKeys::leftButtonModifier,
                               juce::MouseInputSource::defaultPressure, 0.0f, ++eventTime());
        peer->handleMouseEvent(source, position, juce::ModifierKeys::noModifiers,
                               juce::MouseInputSource::defaultPressure, 0.0f, ++eventTime());
        // Far apart in time, so two clicks in a row are not taken for a double click.
        eventTime() += 1000;
    }

    // A key press for whichever component has the keyboard focus, as the window delivers it.
    bool press(const juce::KeyPress& key) { return getPeer()->handleKeyPress(key); }

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
    {
        return new HeadlessPeer(*this, styleFlags);
    }

private:
    // One clock for the one mouse, whichever window sends its events: time never runs backwards
    // from one window to the next, so a click is never taken for the double of an older one.
    static juce::int64& eventTime()
    {
        static juce::int64 time = 1000000;
        return time;
    }
};
