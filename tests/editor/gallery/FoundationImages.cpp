// Knobs, buttons, choice box, emblem and lettering of the look-and-feel, each state side by side.

#include "Gallery.h"
#include "HeadlessWindow.h"
#include "PngFile.h"
#include "artwork/Emblem.h"
#include "look/Buttons.h"
#include "look/DisplayFonts.h"
#include "look/MorthwickLookAndFeel.h"
#include "pixels/ProceduralTextures.h"

#include <functional>

namespace
{
// Ground colour painted under every strip cell, the emblem and the lettering sheet, so the pieces
// are judged against one shared dark tone.
const juce::Colour backdrop{0xff1a1411u};

// Draws `count` cells of cellW x cellH side by side at `scale`, each captioned below.
juce::Image strip(int count, int cellW, int cellH, float scale, const juce::StringArray& captions,
                  const std::function<void(juce::Graphics&, int)>& drawCell)
{
    // The caption band stays 16 image pixels whatever the scale; only the cells are scaled. For
    // the knob strip, 8 cells of 110 at 3.0 give an image 2640 wide and 330 + 16 = 346 tall.
    const int captionH = 16;
    const int w = juce::roundToInt(static_cast<float>(count * cellW) * scale);
    const int h = juce::roundToInt(static_cast<float>(cellH) * scale) + captionH;
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    for (int i = 0; i < count; ++i)
    {
        {
            // The saved state is restored after each cell, so neither this cell's scale and offset
            // nor any translation drawCell adds carries over into the next cell.
            juce::Graphics::ScopedSaveState saved(g);
            // The offset is applied after the scale, in image pixels, so cell i starts at i *
            // cellW * scale; the third knob cell (i = 2) starts at x 660.
            g.addTransform(juce::AffineTransform::scale(scale).translated(
                static_cast<float>(i * cellW) * scale, 0.0f));
            drawCell(g, i);
        }
        // The caption is drawn after the state is restored, so it uses unscaled image pixels and a
        // fixed 12 px font, and its box matches the scaled cell's left edge and width.
        g.setColour(juce::Colours::grey);
        g.setFont(juce::Font(12.0f));
        g.drawText(captions[i], juce::roundToInt(static_cast<float>(i * cellW) * scale),
                   h - captionH, juce::roundToInt(static_cast<float>(cellW) * scale), captionH,
                   juce::Justification::centred);
    }
    return image;
}

// Paints the component and its children at the graphics origin, with true so the component's own
// alpha level is ignored.
void paintComponent(juce::Graphics& g, juce::Component& component)
{
    component.paintEntireComponent(g, true);
}

// One slider serves all eight cells: strip calls the lambda for i = 0 to 7 in turn, and each call
// resets the mouse, enabled state, size and value before painting, so nothing from an earlier cell
// leaks through.
void writeKnobs(const juce::File& folder, MorthwickLookAndFeel& lookAndFeel)
{
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&lookAndFeel);
    knob.setRange(0.0, 1.0);
    const juce::StringArray captions{"minimum",         "quarter",      "half",
                                     "maximum",         "disabled 0.7", "64 px 0.6",
                                     "30 px (no body)", "hovered 0.7"};
    // The mouse rests over the last knob only.
    HeadlessWindow window(200, 200);
    // The knob is added to a shown window so that moving that window's mouse can put it over the
    // knob.
    window.show();
    window.addAndMakeVisible(knob);
    const auto image = strip(captions.size(), 110, 110, 3.0f, captions,
                             [&](juce::Graphics& g, int i)
                             {
                                 const double values[] = {0.0, 0.25, 0.5, 1.0, 0.7, 0.6, 0.6, 0.7};
                                 // The knob sits at (0, 0) and is at most 100 px square, so (50,
                                 // 50) is inside it and (150, 150) lies outside at every size.
                                 window.moveMouseTo(i == 7 ? juce::Point<float>(50.0f, 50.0f)
                                                           : juce::Point<float>(150.0f, 150.0f));
                                 knob.setEnabled(i != 4);
                                 // Cell 5 is 64 px, cell 6 is 30 px and all others are 100 px;
                                 // with the 5 px offset a 100 px knob leaves a 5 px margin in its
                                 // 110 px cell.
                                 const int size = i == 5 ? 64 : i == 6 ? 30 : 100;
                                 knob.setBounds(0, 0, size, size);
                                 // Setting the value without notification keeps listeners from
                                 // firing while the strip is drawn.
                                 knob.setValue(values[i], juce::dontSendNotification);
                                 g.addTransform(juce::AffineTransform::translation(5.0f, 5.0f));
                                 paintComponent(g, knob);
                             });
    // The knob is detached from the window and its look-and-feel pointer cleared before it goes
    // out of scope; the look-and-feel itself is owned by the caller and outlives it.
    window.removeChildComponent(&knob);
    knob.setLookAndFeel(nullptr);
    writePng(image, folder.getChildFile("knobs.png"));
}

void writePowerButtons(const juce::File& folder)
{
    PowerButton on("ON");
    PowerButton tails("TAILS");
    PowerButton longCaption("A CAPTION FAR TOO LONG");
    const juce::StringArray captions{"off", "off hovered", "on", "TAILS on", "too long"};
    const auto image = strip(captions.size(), 80, 30, 4.0f, captions,
                             [&](juce::Graphics& g, int i)
                             {
                                 // Cells 3 and 4 use their own captions; every other cell reuses
                                 // the ON button. Its toggle state is on from cell 2 onward, and
                                 // only cell 1 is drawn highlighted.
                                 PowerButton& button = i == 3 ? tails : i == 4 ? longCaption : on;
                                 button.setSize(72, 24);
                                 button.setToggleState(i >= 2, juce::dontSendNotification);
                                 // A 72 x 24 button in an 80 x 30 cell is centred by (80 - 72) / 2
                                 // = 4 and (30 - 24) / 2 = 3.
                                 g.addTransform(juce::AffineTransform::translation(4.0f, 3.0f));
                                 button.paintButton(g, i == 1, false);
                             });
    writePng(image, folder.getChildFile("power-buttons.png"));
}

void writeStepButtons(const juce::File& folder)
{
    StepButton cell;
    cell.setSize(40, 40);
    const juce::StringArray captions{"unlit",           "unlit hovered",  "lit",
                                     "lit hovered",     "inactive unlit", "inactive lit",
                                     "current+engaged", "current only",   "inactive ringed"};
    const auto image = strip(captions.size(), 52, 52, 4.0f, captions,
                             [&](juce::Graphics& g, int i)
                             {
                                 // Lit cells are 2, 3, 5, 6 and 8. Inactive cells are 4, 5 and 8,
                                 // current cells are 6 and up, and engaged cells are 6 and 8. Cell
                                 // 7 is therefore current but unlit, active and not engaged, and
                                 // cell 8 is lit, inactive, current and engaged.
                                 cell.setToggleState(i == 2 || i == 3 || i == 5 || i == 6 || i == 8,
                                                     juce::dontSendNotification);
                                 cell.isActive = !(i == 4 || i == 5 || i == 8);
                                 cell.isCurrent = i >= 6;
                                 cell.isEngaged = i == 6 || i == 8;
                                 // The 40 px cell is centred in its 52 px slot by (52 - 40) / 2 =
                                 // 6.
                                 g.addTransform(juce::AffineTransform::translation(6.0f, 6.0f));
                                 cell.paintButton(g, i == 1 || i == 3, false);
                             });
    writePng(image, folder.getChildFile("step-buttons.png"));
}

void writeTextButtonsAndCombo(const juce::File& folder, MorthwickLookAndFeel& lookAndFeel)
{
    juce::TextButton button("SAVE");
    button.setLookAndFeel(&lookAndFeel);
    button.setSize(90, 24);
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.addItem("Init (Clean)", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSize(180, 24);
    const juce::StringArray captions{"button", "hovered", "pressed", "choice box"};
    const auto image =
        strip(captions.size(), 190, 32, 3.0f, captions,
              [&](juce::Graphics& g, int i)
              {
                  // The button is drawn through the look-and-feel calls rather than its own paint,
                  // so the hover and press flags come from the cell index (1 hovered, 2 pressed)
                  // and not from any mouse.
                  g.addTransform(juce::AffineTransform::translation(5.0f, 4.0f));
                  // The last cell paints the 180 px choice box, which fits the 190 px cell after
                  // the 5 px offset, and returns before the button calls.
                  if (i == 3)
                  {
                      paintComponent(g, box);
                      return;
                  }
                  lookAndFeel.drawButtonBackground(g, button, juce::Colours::green, i == 1, i == 2);
                  lookAndFeel.drawButtonText(g, button, i == 1, i == 2);
              });
    button.setLookAndFeel(nullptr);
    box.setLookAndFeel(nullptr);
    writePng(image, folder.getChildFile("text-buttons-and-choice-box.png"));
}

void writeEmblem(const juce::File& folder)
{
    // 360 px is 90 units at 4x, enough for the 76-unit emblem placed 5 units in, which ends at 81
    // units (324 px).
    juce::Image image(juce::Image::ARGB, 360, 360, true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    g.addTransform(juce::AffineTransform::scale(4.0f));
    drawEmblem(g, {5.0f, 5.0f, 76.0f, 76.0f});
    writePng(image, folder.getChildFile("emblem-4x.png"));
}

void writeGrain(const juce::File& folder, const MorthwickLookAndFeel& lookAndFeel)
{
    juce::Image image(juce::Image::ARGB, 256, 256, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    // The grain texture is stretched over the whole 256 px square on black, whatever its own size.
    g.drawImage(lookAndFeel.getGrainTexture(), image.getBounds().toFloat());
    writePng(image, folder.getChildFile("grain-texture-2x.png"));
}

void writeLettering(const juce::File& folder)
{
    const auto& face = displayFace();
    juce::Image image(juce::Image::ARGB, 900, 330, true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    g.setColour(EditorPalette::bone);
    g.setFont(impactFont(72.0f));
    // The same word is drawn in the display font and then in the plain default font on the next
    // line, so the two can be compared directly.
    g.drawText("MORTHWICK", 10, 0, 880, 80, juce::Justification::centredLeft);
    g.setFont(juce::Font(72.0f));
    g.drawText("MORTHWICK", 10, 80, 880, 80, juce::Justification::centredLeft);
    g.setFont(impactFont(13.5f).withExtraKerningFactor(0.1f));
    g.drawText("STUTTER  TAPE STOP  FREEZE  Dry/Wet  Couldn't load preset", 10, 170, 880, 20,
               juce::Justification::centredLeft);
    g.setFont(defaultBoldFont(13.0f));
    g.drawText("Init (Clean)  Low-pass  (none saved yet)  default bold 13 px", 10, 195, 880, 20,
               juce::Justification::centredLeft);
    const auto worn =
        renderDistressedText("VOICE OF THE PIT", 400, 40, impactFont(34.0f), EditorPalette::bone,
                             juce::Justification::centred, 2.0f, 0.25f, 11, 0.06f);
    // The distressed text is rendered at 400 x 40 and drawn into a rectangle of that same size, so
    // it is not rescaled.
    g.drawImage(worn, juce::Rectangle<float>(10.0f, 225.0f, 400.0f, 40.0f));
    g.setColour(juce::Colours::grey);
    g.setFont(juce::Font(12.0f));
    // The footnote names the display face, or reports the default sans bold fallback when the face
    // has an empty family name.
    g.drawText("display face: " +
                   (face.family.isEmpty() ? juce::String("default sans bold")
                                          : face.family + " " + face.style) +
                   "; second line: default sans-serif",
               10, 300, 880, 20, juce::Justification::centredLeft);
    writePng(image, folder.getChildFile("lettering.png"));
}
} // namespace

void writeFoundationImages(const juce::File& folder)
{
    // One look-and-feel is shared by the knobs, the text button and choice box, and the grain
    // texture. It is created before and destroyed after every writer that borrows it.
    MorthwickLookAndFeel lookAndFeel;
    writeKnobs(folder, lookAndFeel);
    writePowerButtons(folder);
    writeStepButtons(folder);
    writeTextButtonsAndCombo(folder, lookAndFeel);
    writeEmblem(folder);
    writeGrain(folder, lookAndFeel);
    writeLettering(folder);
}
