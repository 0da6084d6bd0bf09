#include "MorthwickEditor.h"

#include "ProceduralTextures.h"

void MorthwickEditor::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, getLocalBounds().toFloat(),
                    juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll(juce::Colour(0xff1d1815u));

    if (overlayImage.isValid())
    {
        const auto t = titleArea.toFloat();
        const float overlayHeight = std::max(t.getHeight() + 14.0f, 0.0f);
        // A fixed, fainter copy down and to the right; only the upper copy flickers.
        g.setColour(EditorPalette::black);
        g.setOpacity(0.65f);
        g.drawImage(overlayImage, {t.getX() + 2.5f, t.getY() + 3.5f, t.getWidth(), overlayHeight},
                    juce::RectanglePlacement::stretchToFit);
        g.setOpacity(juce::jlimit(0.45f, 1.0f, 1.0f - 0.6f * flicker));
        g.drawImage(overlayImage, {t.getX(), t.getY(), t.getWidth(), overlayHeight},
                    juce::RectanglePlacement::stretchToFit);
        g.setOpacity(1.0f);
    }

    for (auto& module : modules)
    {
        if (!module.powerButton.getToggleState())
            continue;
        const auto b = module.bounds.toFloat();
        const float x = b.getX();
        const float y = b.getY();
        const float w = b.getWidth();
        const float h = b.getHeight();
        for (int i = 1; i <= 6; ++i)
        {
            const auto fi = static_cast<float>(i);
            g.setColour(EditorPalette::flame.withAlpha((1.0f - fi / 7.0f) * 0.16f));
            g.drawRect(juce::Rectangle<float>(x - 1.5f * fi, y - 1.5f * fi,
                                              std::max(w + 3.0f * fi, 0.0f),
                                              std::max(h + 3.0f * fi, 0.0f)),
                       1.5f);
        }
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x298a1408u), x, y,
                                               EditorPalette::transparent, x, y + 0.6f * h,
                                               false));
        g.fillRect(b);
        g.setColour(EditorPalette::flame);
        g.drawRect(juce::Rectangle<float>(x + 1.0f, y + 1.0f, std::max(w - 2.0f, 0.0f),
                                          std::max(h - 2.0f, 0.0f)),
                   2.0f);
        if (w - 40.0f <= 0.0f)
            continue;
        g.setFont(impactFont(15.0f).withExtraKerningFactor(0.12f));
        g.drawText(module.title, juce::Rectangle<float>(x + 14.0f, y + 4.0f, w - 40.0f, 18.0f),
                   juce::Justification::centredLeft, true);
    }
}
