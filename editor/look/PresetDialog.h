#pragma once

// The editor's in-window dialog: a card with a title, a message, an optional name field and a
// row of buttons over a dimmed window. It answers once through onResult and never deletes itself.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetDialog : public juce::Component
{
public:
    using ResultHandler = std::function<void(int buttonIndex, const juce::String& text)>;

    PresetDialog(juce::String title, juce::String message, bool hasTextField,
                 juce::String initialText, juce::StringArray buttonNames, ResultHandler onResult);
    ~PresetDialog() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Delivers the answer; the buttons, Return and Escape call it, at most one answer is given.
    void finish(int buttonIndex);

    juce::TextEditor& getTextField() { return textField; }
    juce::TextButton* getButton(int index) { return buttons[index]; }
    int getNumButtons() const { return buttons.size(); }
    juce::Rectangle<int> getCardArea() const { return cardArea; }

private:
    juce::String title;
    juce::String message;
    juce::TextEditor textField;
    bool hasTextField = false;
    juce::OwnedArray<juce::TextButton> buttons;
    ResultHandler onResult;
    juce::Rectangle<int> cardArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetDialog)
};
