/*
 * Builds, lays out, paints and closes the in-window dialog. The constructor sets up the optional
 * name field and one text button per name. resized centres a fixed-size card and places the field
 * and buttons inside it, and paint dims the whole component and draws the card with its title and
 * message. Clicks, Return and Escape all end in finish, where Return stands for button 0 and
 * Escape for the last button.
 */
#include "look/PresetDialog.h"

#include "PresetNames.h"
#include "look/MorthwickLookAndFeel.h"
#include "pixels/ProceduralTextures.h"

namespace
{
// Fixed card geometry in pixels; the card does not grow with its text or its button count.
constexpr int cardWidth = 380;
constexpr int cardHeightWithField = 190;
constexpr int cardHeightWithoutField = 160;
constexpr int cardPadding = 20;
constexpr int rowWidth = 340;
constexpr int buttonWidth = 96;
constexpr int buttonHeight = 28;
constexpr int buttonGap = 8;
} // namespace

PresetDialog::PresetDialog(juce::String titleText, juce::String messageText, bool withTextField,
                           juce::String initialText, juce::StringArray buttonNames,
                           ResultHandler resultHandler)
    : title(std::move(titleText)), message(std::move(messageText)), hasTextField(withTextField),
      onResult(std::move(resultHandler))
{
    setWantsKeyboardFocus(true);

    if (hasTextField)
    {
        textField.setText(initialText, juce::dontSendNotification);
        // The field takes at most longestName characters.
        textField.setInputRestrictions(morthwick::presetnames::longestName);
        textField.setSelectAllWhenFocused(true);
        // setFont alone would only reach text typed later, leaving the suggested name in another
        // face; the whole text has to take it.
        const auto fieldFont = defaultBoldFont(15.0f).withStyle(juce::Font::plain);
        textField.setFont(fieldFont);
        textField.applyFontToAllText(fieldFont);
        textField.setIndents(8, 6);
        textField.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0f0b09u));
        textField.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff5a3420u));
        textField.setColour(juce::TextEditor::focusedOutlineColourId, EditorPalette::copper);
        textField.setColour(juce::TextEditor::textColourId, EditorPalette::bone);
        textField.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x999a4518u));
        textField.setColour(juce::CaretComponent::caretColourId, EditorPalette::flame);
        textField.onReturnKey = [this] { finish(0); };
        // Escape answers as the last button; with no buttons the index is -1.
        textField.onEscapeKey = [this] { finish(buttons.size() - 1); };
        addAndMakeVisible(textField);
    }

    for (int i = 0; i < buttonNames.size(); ++i)
    {
        auto* button = buttons.add(new juce::TextButton(buttonNames[i]));
        // i is captured by value, so each button reports its own index.
        button->onClick = [this, i] { finish(i); };
        addAndMakeVisible(button);
    }
}

PresetDialog::~PresetDialog() = default;

// A click outside the buttons and the field does nothing.
void PresetDialog::mouseDown(const juce::MouseEvent&) {}

void PresetDialog::parentHierarchyChanged()
{
    if (!isShowing())
        return;

    // The owner is still in the middle of adding the dialog; the focus is taken a turn later.
    juce::MessageManager::callAsync(
        [dialog = juce::Component::SafePointer<PresetDialog>(this)]
        {
            if (dialog == nullptr || !dialog->isShowing())
                return;
            if (dialog->hasTextField)
                dialog->textField.grabKeyboardFocus();
            else
                dialog->grabKeyboardFocus();
        });
}

void PresetDialog::paint(juce::Graphics& g)
{
    // Dims the whole window; the card is painted over it.
    g.fillAll(juce::Colour(0xb8000000u));

    const auto card = cardArea.toFloat();
    g.setColour(juce::Colour(0xff1a1411u));
    g.fillRect(card);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x804a1d0cu), card.getX(), card.getY(),
                                           juce::Colour(0x00000000u), card.getX(),
                                           card.getY() + 0.6f * card.getHeight(), false));
    g.fillRect(card);

    g.setColour(juce::Colour(0xff9a4518u));
    g.drawRect(card, 2.0f);
    g.setColour(juce::Colour(0x99000000u));
    g.drawRect(card.reduced(2.0f), 1.0f);

    // Four rivet heads, 6 px across, 8 px in from each corner.
    const juce::Point<float> rivets[] = {
        {card.getX() + 8.0f, card.getY() + 8.0f},
        {card.getRight() - 8.0f, card.getY() + 8.0f},
        {card.getX() + 8.0f, card.getBottom() - 8.0f},
        {card.getRight() - 8.0f, card.getBottom() - 8.0f},
    };
    for (const auto rivet : rivets)
    {
        const auto head = juce::Rectangle<float>(6.0f, 6.0f).withCentre(rivet);
        g.setColour(juce::Colour(0xff6a5a4cu));
        g.fillEllipse(head);
        g.setColour(juce::Colour(0x999a4518u));
        g.drawEllipse(head, 1.0f);
    }

    // Text keeps 22 px from the card's edge. The title takes up to 30 px, and the message below it
    // up to 22 px with a field or 50 px without, wrapped to at most three lines.
    const auto inner = juce::Rectangle<int>(cardArea.getX() + 22, cardArea.getY() + 22,
                                            juce::jmax(0, cardArea.getWidth() - 44),
                                            juce::jmax(0, cardArea.getHeight() - 44));
    const auto titleBox = inner.withHeight(juce::jmin(inner.getHeight(), 30));
    g.setColour(EditorPalette::flame);
    g.setFont(impactFont(19.0f).withExtraKerningFactor(0.1f));
    g.drawText(title, titleBox, juce::Justification::centredLeft, true);

    const auto messageBox = juce::Rectangle<int>(
        inner.getX(), titleBox.getBottom(), inner.getWidth(),
        juce::jmin(inner.getHeight() - titleBox.getHeight(), hasTextField ? 22 : 50));
    g.setColour(EditorPalette::bone);
    g.setFont(defaultBoldFont(13.0f));
    g.drawFittedText(message, messageBox, juce::Justification::topLeft, 3);
}

bool PresetDialog::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Return and Escape count only without Shift, Ctrl or Alt.
    const bool plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
        finish(0);
    else if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
        finish(buttons.size() - 1);

    // While the dialog has the keyboard, no key goes on to the window or the host.
    return true;
}

void PresetDialog::resized()
{
    const int cardHeight = hasTextField ? cardHeightWithField : cardHeightWithoutField;
    // The card is centred; in an 800 x 600 window with a field it sits at (210, 205), 380 x 190.
    cardArea = {(getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth,
                cardHeight};

    const int left = cardArea.getX() + cardPadding;
    // Without a field the buttons sit 112 px down. With one, the field spans 72 to 104 and the
    // buttons move to 142; either way 20 px remain below the row.
    int rowY = cardArea.getY() + 112;
    if (hasTextField)
    {
        textField.setBounds(left, cardArea.getY() + 72, rowWidth, 32);
        rowY = cardArea.getY() + 142;
    }

    int available = rowWidth;
    // Buttons are placed right to left from the row's right end. With three in the 340 px row, the
    // last starts at left + 244, the next at left + 140 and the first at left + 36. When space
    // runs out, the gap and then the width shrink to what is left, down to zero.
    for (int i = buttons.size(); --i >= 0;)
    {
        const int w = juce::jmin(buttonWidth, available);
        buttons[i]->setBounds(left + available - w, rowY, w, buttonHeight);
        available -= w + juce::jmin(buttonGap, available - w);
    }
}

void PresetDialog::finish(int buttonIndex)
{
    // After the first answer onResult is empty, so later calls do nothing.
    if (!onResult)
        return;

    // Emptied before the call, so the dialog answers once even if the callback deletes it.
    auto answer = std::move(onResult);
    onResult = nullptr;
    // The text is read before the call for the same reason.
    const auto text = textField.getText();
    answer(buttonIndex, text);
}
