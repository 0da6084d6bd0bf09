#pragma once

// A top-level component that goes on the desktop without a display: its window is the hover
// tests' stand-in, which reports itself focused and draws nowhere. Components inside it are
// "showing", can take the keyboard focus, and receive key presses and mouse clicks sent through
// getPeer().

#include "../HoverWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
        if (auto* peer = getPeer())
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                   {-1000.0f, -1000.0f}, juce::ModifierKeys::noModifiers,
                                   juce::MouseInputSource::defaultPressure, 0.0f, ++eventTime());
        removeFromDesktop();
    }

    // Puts the window on the desktop; children added afterwards see parentHierarchyChanged while
    // showing, as they would in a real window.
    void show() { addToDesktop(0); }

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
        return new pixelprobe::HoverPeer(*this, styleFlags);
    }

private:
    // One clock for the one mouse, whichever window sends its events.
    static juce::int64& eventTime()
    {
        static juce::int64 time = 1000000;
        return time;
    }
};
