// The in-window dialog inside a window that is on the desktop without a display: keys and clicks
// arrive through the window as a user's would, the answer and the focus a message-loop turn later.

#include "look/PresetDialog.h"
#include "HeadlessWindow.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// Records one callback: the index of the chosen button and the field's text.
struct Answer
{
    int buttonIndex;
    juce::String text;
};

// Counts presses that reach it, standing for any control of the window behind the dialog.
class ControlBehind : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The window is shown in the constructor, so every dialog is added to a window already on the
// desktop.
class PresetDialogTest : public ::testing::Test
{
public:
    PresetDialogTest() { window.show(); }

    // The callback appends an Answer and then runs onAnswer, which lets a test delete the dialog
    // from inside the callback. Assigning dialog destroys any previous one, so callers remove the
    // old dialog from the window first. The dialog covers the whole window, and settle lets the
    // deferred focus arrive before returning.
    PresetDialog& open(bool withField, const juce::StringArray& buttonNames,
                       const juce::String& suggestion = "Untitled")
    {
        dialog = std::make_unique<PresetDialog>("SAVE PRESET", "Name your preset:", withField,
                                                suggestion, buttonNames,
                                                [this](int index, const juce::String& text)
                                                {
                                                    answers.push_back({index, text});
                                                    if (onAnswer)
                                                        onAnswer();
                                                });
        dialog->setBounds(window.getLocalBounds());
        window.addAndMakeVisible(*dialog);
        settle();
        return *dialog;
    }

    // Runs the message loop so that queued work, such as deferred focus and answers, gets a chance
    // to run.
    void settle() { runMessageLoop(20); }

    // Each character is sent through the window as an unmodified key press, so it reaches
    // whichever component has focus.
    void type(const juce::String& text)
    {
        for (const auto c : text)
            window.press(juce::KeyPress(static_cast<int>(c), juce::ModifierKeys::noModifiers, c));
    }

    void clickButton(int index)
    {
        // Button bounds are relative to the dialog. Clicking at them in window coordinates works
        // only because open places the dialog at the window's origin.
        window.click(dialog->getButton(index)->getBounds().getCentre().toFloat());
        settle();
    }

    // The card and button positions checked later are derived from this 1180 x 850 size.
    HeadlessWindow window{1180, 850};
    std::unique_ptr<PresetDialog> dialog;
    std::vector<Answer> answers;
    std::function<void()> onAnswer;
};

const juce::KeyPress returnKey{juce::KeyPress::returnKey};
const juce::KeyPress escapeKey{juce::KeyPress::escapeKey};
} // namespace

TEST_F(PresetDialogTest, SaveDialogAnswersWithTheTypedNameWhicheverWayItCloses)
{
    struct Case
    {
        const char* how;
        std::function<void(PresetDialogTest&)> close;
        int expectedIndex;
    };
    // Return and Save both answer 0, while Escape and Cancel answer 1, the index of the last
    // button.
    const Case cases[] = {
        {"Return", [](PresetDialogTest& t) { t.window.press(returnKey); }, 0},
        {"Escape", [](PresetDialogTest& t) { t.window.press(escapeKey); }, 1},
        {"click Save", [](PresetDialogTest& t) { t.clickButton(0); }, 0},
        {"click Cancel", [](PresetDialogTest& t) { t.clickButton(1); }, 1},
    };
    for (const auto& c : cases)
    {
        answers.clear();
        // Each pass opens a fresh dialog; the previous one was removed from the window at the end
        // of the last pass.
        open(true, {"Save", "Cancel"});
        // Typing only lands in the field if it holds focus, so the case stops here without it.
        ASSERT_TRUE(dialog->getTextField().hasKeyboardFocus(false)) << c.how;
        type("Goat Choir");
        c.close(*this);
        settle();
        ASSERT_EQ(answers.size(), 1u) << c.how;
        EXPECT_EQ(answers[0].buttonIndex, c.expectedIndex) << c.how;
        // Typing replaced the selected suggestion; a cancel carries the text too.
        EXPECT_EQ(answers[0].text, "Goat Choir") << c.how;
        window.removeChildComponent(dialog.get());
    }
}

TEST_F(PresetDialogTest, AnswersOnlyOnce)
{
    // The first close, a click on Cancel, wins. The later clicks, keys and the direct finish(0)
    // must add no answer.
    open(true, {"Save", "Cancel"});
    clickButton(1);
    clickButton(0);
    window.press(returnKey);
    window.press(escapeKey);
    dialog->finish(0);
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].buttonIndex, 1);
    // No text was typed, so the answer carries the untouched suggestion.
    EXPECT_EQ(answers[0].text, "Untitled");
}

TEST_F(PresetDialogTest, KeysWithoutATextFieldGoToTheDialog)
{
    struct Case
    {
        juce::StringArray buttons;
        juce::KeyPress key;
        int expectedIndex;
    };
    // These cases map the keys with no field: Return answers 0 even with no buttons, and Escape
    // answers the last index, or -1 when there are no buttons.
    const Case cases[] = {
        {{"OK"}, returnKey, 0}, {{"OK"}, escapeKey, 0}, {{"Delete", "Cancel"}, escapeKey, 1},
        {{}, escapeKey, -1},    {{}, returnKey, 0},
    };
    for (const auto& c : cases)
    {
        answers.clear();
        open(false, c.buttons);
        // With no field, the dialog itself holds focus and the field is hidden.
        EXPECT_TRUE(dialog->hasKeyboardFocus(false));
        EXPECT_FALSE(dialog->getTextField().isShowing());
        // press returning true means the key was consumed. The answer is then checked without a
        // further settle.
        EXPECT_TRUE(window.press(c.key));
        ASSERT_EQ(answers.size(), 1u) << c.key.getTextDescription();
        EXPECT_EQ(answers[0].buttonIndex, c.expectedIndex) << c.key.getTextDescription();
        // Without a field the text is empty, even though open passed the default suggestion.
        EXPECT_EQ(answers[0].text, "");
        window.removeChildComponent(dialog.get());
    }
}

TEST_F(PresetDialogTest, EscapeInAFieldWithoutButtonsAnswersMinusOne)
{
    open(true, {});
    window.press(escapeKey);
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].buttonIndex, -1);
    // Escape from the field with no buttons answers -1 and still carries the field's text.
    EXPECT_EQ(answers[0].text, "Untitled");
}

TEST_F(PresetDialogTest, KeysWithModifiersDoNothingAndNoKeyPassesTheDialog)
{
    open(false, {"OK"});
    // Modified Return and Escape, a plain letter, Tab and Space must all be consumed without
    // answering or moving focus out of the dialog.
    const juce::KeyPress ignored[] = {
        {juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0},
        {juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0},
        {juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0},
        {'q', juce::ModifierKeys::noModifiers, 'q'},
        {juce::KeyPress::tabKey, juce::ModifierKeys::noModifiers, 0},
        {juce::KeyPress::spaceKey, juce::ModifierKeys::noModifiers, ' '},
    };
    for (const auto& key : ignored)
        EXPECT_TRUE(window.press(key)) << key.getTextDescription();
    settle();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(dialog->hasKeyboardFocus(false));
}

TEST_F(PresetDialogTest, CardFieldAndButtonsOnTheEditorsArea)
{
    open(true, {"Save", "Cancel"});
    // The card is 380 wide and centred: (1180 − 380) / 2 = 400. With the field it is 190 tall, so
    // (850 − 190) / 2 = 330. The field is inset 20 on each side: 420 and 340 wide.
    EXPECT_EQ(dialog->getCardArea(), juce::Rectangle<int>(400, 330, 380, 190));
    EXPECT_EQ(dialog->getTextField().getBounds(), juce::Rectangle<int>(420, 402, 340, 32));
    // The buttons are 96 x 28 and right-aligned 20 in from the card's edges, with an 8 px gap.
    // That gives 780 − 20 − 96 = 664, then 664 − 8 − 96 = 560, and y = 330 + 190 − 20 − 28 = 472.
    EXPECT_EQ(dialog->getButton(0)->getBounds(), juce::Rectangle<int>(560, 472, 96, 28));
    EXPECT_EQ(dialog->getButton(1)->getBounds(), juce::Rectangle<int>(664, 472, 96, 28));
    EXPECT_EQ(dialog->getButton(1)->getButtonText(), "Cancel");
    window.removeChildComponent(dialog.get());

    open(false, {"Delete", "Cancel"});
    // Without the field the card is 160 tall: (850 − 160) / 2 = 345, and the buttons sit at 345 +
    // 160 − 48 = 457.
    EXPECT_EQ(dialog->getCardArea(), juce::Rectangle<int>(400, 345, 380, 160));
    EXPECT_EQ(dialog->getButton(0)->getBounds(), juce::Rectangle<int>(560, 457, 96, 28));
    EXPECT_EQ(dialog->getButton(1)->getBounds(), juce::Rectangle<int>(664, 457, 96, 28));
}

TEST_F(PresetDialogTest, TooManyButtonsShrinkInsideTheRow)
{
    // Five 96 px buttons plus four 8 px gaps need 512 px, more than the 340 px row. They must
    // shrink, stay in order and not overlap.
    open(false, {"A", "B", "C", "D", "E"});
    const int rowLeft = dialog->getCardArea().getX() + 20;
    const int rowRight = rowLeft + 340;
    EXPECT_EQ(dialog->getButton(4)->getRight(), rowRight);
    for (int i = 0; i < dialog->getNumButtons(); ++i)
    {
        const auto bounds = dialog->getButton(i)->getBounds();
        EXPECT_GE(bounds.getX(), rowLeft) << i;
        EXPECT_LE(bounds.getRight(), rowRight) << i;
        EXPECT_GE(bounds.getWidth(), 0) << i;
        if (i + 1 < dialog->getNumButtons())
        {
            EXPECT_LE(bounds.getRight(), dialog->getButton(i + 1)->getX()) << i;
        }
    }
}

TEST_F(PresetDialogTest, TheNameStopsAtSixtyCharacters)
{
    open(true, {"Save", "Cancel"});
    // Typing 80 characters keeps only the first 60.
    type(juce::String::repeatedString("ab", 40));
    EXPECT_EQ(dialog->getTextField().getText(), juce::String::repeatedString("ab", 30));

    // A paste inserts at the caret through the same restriction.
    auto& field = dialog->getTextField();
    field.setHighlightedRegion({10, 60});
    // Replacing characters 10 to 60 leaves 10 of them. Of the 90 pasted characters only 50 fit, so
    // the text is back at 60.
    field.insertTextAtCaret(juce::String::repeatedString("xyz", 30));
    EXPECT_EQ(field.getText().length(), 60);
    EXPECT_TRUE(field.getText().startsWith("ababababab"
                                           "xyzxyz"));
}

TEST_F(PresetDialogTest, TheSuggestedNameIsSelectedWhenTheFieldTakesTheFocus)
{
    dialog = std::make_unique<PresetDialog>("SAVE PRESET", "Name your preset:", true,
                                            "Brimstone Choir", juce::StringArray{"Save", "Cancel"},
                                            [](int, const juce::String&) {});
    dialog->setBounds(window.getLocalBounds());
    // The dialog was built by hand without settle, so the field's focus is checked both before and
    // after the message loop runs.
    window.addAndMakeVisible(*dialog);
    // The owner is still adding the dialog: the focus comes a turn later.
    EXPECT_FALSE(dialog->getTextField().hasKeyboardFocus(false));
    settle();
    auto& field = dialog->getTextField();
    ASSERT_TRUE(field.hasKeyboardFocus(false));
    // All 15 characters of the suggestion are selected, which is why typing replaces it.
    EXPECT_EQ(field.getHighlightedRegion(), juce::Range<int>(0, 15));
    EXPECT_EQ(field.getHighlightedText(), "Brimstone Choir");
}

TEST_F(PresetDialogTest, TheSuggestedNameIsInTheTypedTextsFont)
{
    open(true, {"Save", "Cancel"}, "Brimstone Choir");
    auto& field = dialog->getTextField();
    const auto wholeText = [&field] {
        return field.getTextBounds({0, field.getTotalNumChars()}).getBounds();
    };
    const auto suggested = wholeText();
    ASSERT_GT(suggested.getWidth(), 0);
    type("Brimstone Choir");
    ASSERT_EQ(field.getText(), "Brimstone Choir");
    // Typing the same text must give the same bounds, which shows the suggestion was drawn in the
    // typed text's font.
    EXPECT_EQ(wholeText(), suggested);
    EXPECT_EQ(field.getFont().getHeight(), 15.0f);
}

TEST_F(PresetDialogTest, TheCallbackMayDeleteTheDialog)
{
    struct Case
    {
        const char* how;
        bool withField;
        std::function<void(PresetDialogTest&)> close;
    };
    const Case cases[] = {
        {"Return in the field", true, [](PresetDialogTest& t) { t.window.press(returnKey); }},
        {"Escape in the field", true, [](PresetDialogTest& t) { t.window.press(escapeKey); }},
        {"Return to the dialog", false, [](PresetDialogTest& t) { t.window.press(returnKey); }},
        {"Escape to the dialog", false, [](PresetDialogTest& t) { t.window.press(escapeKey); }},
        {"a click", true, [](PresetDialogTest& t) { t.clickButton(1); }},
        {"a click without field", false, [](PresetDialogTest& t) { t.clickButton(0); }},
    };
    // The callback deletes the dialog while it is still answering. Each case must then leave no
    // dialog, a single answer and a window with no children.
    onAnswer = [this] { dialog.reset(); };
    for (const auto& c : cases)
    {
        answers.clear();
        open(c.withField, {"Save", "Cancel"});
        c.close(*this);
        settle();
        EXPECT_EQ(dialog, nullptr) << c.how;
        ASSERT_EQ(answers.size(), 1u) << c.how;
        EXPECT_EQ(window.getNumChildComponents(), 0) << c.how;
    }
}

TEST_F(PresetDialogTest, TheDeferredFocusDoesNothingOnceTheDialogIsGone)
{
    for (const bool withField : {true, false})
    {
        // The dialog is deleted right after being added, before settle runs the queued focus
        // request, which must then focus nothing.
        dialog = std::make_unique<PresetDialog>("DELETE PRESET?", "", withField, "Old",
                                                juce::StringArray{"Delete", "Cancel"},
                                                [](int, const juce::String&) {});
        dialog->setBounds(window.getLocalBounds());
        window.addAndMakeVisible(*dialog);
        dialog.reset();
        settle();
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    }
}

TEST_F(PresetDialogTest, AClickOnTheBackdropReachesNothingBehindIt)
{
    // A full-window control and a button are added before the dialog, so the dialog lies on top of
    // both.
    ControlBehind behind;
    behind.setBounds(window.getLocalBounds());
    window.addAndMakeVisible(behind);
    juce::TextButton buttonBehind("Behind");
    int behindClicks = 0;
    buttonBehind.onClick = [&] { ++behindClicks; };
    buttonBehind.setBounds(100, 100, 96, 28);
    window.addAndMakeVisible(buttonBehind);

    open(true, {"Save", "Cancel"});
    // The dimmed window, the card itself and the spot under a control of the window.
    for (const auto point : {juce::Point<float>(20, 20), juce::Point<float>(148, 114),
                             juce::Point<float>(430, 345), juce::Point<float>(1170, 840)})
    {
        window.click(point);
        settle();
    }
    EXPECT_EQ(behind.presses, 0);
    EXPECT_EQ(behindClicks, 0);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(dialog->isVisible());
    // Hit testing at the button's spot must find the dialog, not the button behind it.
    EXPECT_EQ(window.getComponentAt(148, 114), dialog.get());
    // The children are removed before the locals behind and buttonBehind are destroyed, which
    // happens before the fixture's window is destroyed.
    window.removeChildComponent(dialog.get());
    window.removeChildComponent(&buttonBehind);
    window.removeChildComponent(&behind);
}
