#include "window/MorthwickEditor.h"

#include "artwork/ArtworkAtWindowScale.h"
#include "pixels/ProceduralTextures.h"

#include <cmath>

namespace
{
// The animation assumes 30 ticks a second although the timer runs every 33 ms.
constexpr float animationStep = 0.033333335f;

// Per tick the meters fall to this share of their level: about 1.4 dB, 42 dB a second.
constexpr float meterFallback = 0.85f;

constexpr int meterSegments = 18;
constexpr float meterFloorDb = -48.0f;

float fallenBack(float shown, float peak)
{
    const auto fallen = shown * meterFallback;
    return fallen > peak ? fallen : peak;
}

// How many segments a meter lights for a level: all a meter shows of it.
int litSegments(float level)
{
    const auto db = level > 0.0f ? juce::jmax(-60.0f, 20.0f * std::log10(level)) : -60.0f;
    const auto norm = juce::jlimit(0.0f, 1.0f, (db - meterFloorDb) / -meterFloorDb);
    int lit = 0;
    for (int i = 1; i <= meterSegments; ++i)
        if (norm + 0.0001f >= float(i) / float(meterSegments))
            lit = i;
    return lit;
}
} // namespace

void MorthwickEditor::refreshControls()
{
    for (auto& knob : knobs)
        knob->attachment->refresh();
    for (auto& control : choiceControls)
        control->attachment->refresh();
    for (auto& module : modules)
        if (module.attachment != nullptr)
            module.attachment->refresh();
    for (auto& step : stepAttachments)
        if (step != nullptr)
            step->refresh();
    if (tailsAttachment != nullptr)
        tailsAttachment->refresh();
}

void MorthwickEditor::timerCallback()
{
    // First, so that the lights and halos below see the switches as the parameters hold them.
    refreshControls();

    // Read and reset in one step: a peak the audio thread raises in between is never lost.
    const auto inPeak = processorRef.inputPeak.exchange(0.0f);
    const auto outPeak = processorRef.outputPeak.exchange(0.0f);
    // What the window shows now, from the values of the last tick: a region whose pixels would
    // come out the same is not repainted (at rest most ticks change only the eyes).
    const auto meterPicture = [this]
    { return litSegments(inputMeter) * (meterSegments + 1) + litSegments(outputMeter); };
    const int metersWere = meterPicture();
    const auto titleWas = titleAlpha(flicker);
    inputMeter = fallenBack(inputMeter, inPeak);
    outputMeter = fallenBack(outputMeter, outPeak);

    eyes.update(outputMeter, animationStep);

    auto& random = juce::Random::getSystemRandom();
    if (outputMeter * 0.3f + 0.04f > random.nextFloat())
        flicker = random.nextFloat();
    else
        flicker *= 0.5f;

    if (processorRef.changeCounter.load() != lastChangeCount)
        showCurrentPreset();

    if (titleAlpha(flicker) != titleWas)
        repaint(layout.titleFlickerArea);

    const int current = processorRef.currentStutterStep.load();
    const int steps = stepCountValue != nullptr ? int(stepCountValue->load()) : 0;
    const bool engaged = stepRowModule != nullptr && stepRowModule->powerButton.getToggleState();
    for (int i = 0; i < int(stepButtons.size()); ++i)
    {
        auto& cell = stepButtons[size_t(i)];
        const bool isCurrent = i == current;
        const bool isActive = i < steps;
        // Compared flag by flag, so a steady pattern repaints nothing.
        if (cell.isCurrent == isCurrent && cell.isActive == isActive && cell.isEngaged == engaged)
            continue;
        cell.isCurrent = isCurrent;
        cell.isActive = isActive;
        cell.isEngaged = engaged;
        cell.repaint();
    }

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& module = modules[i];
        const bool isOn = module.powerButton.getToggleState();
        if (isOn == module.wasOn)
            continue;
        module.wasOn = isOn;
        repaint(engagedHaloArea(layout.modules[i].bounds));
    }

    const auto& meterArea = layout.meterArea;
    if (meterArea.getWidth() > 0 && meterArea.getHeight() > 0 && meterPicture() != metersWere)
        repaint(meterArea);
}

void MorthwickEditor::paintOverChildren(juce::Graphics& g)
{
    const auto& meterArea = layout.meterArea;
    if (meterArea.getWidth() <= 0 || meterArea.getHeight() <= 0)
        return;

    // The meters lie over the children, so they would light up on top of a dialog's dimmed
    // card as well.
    if (activeDialog != nullptr)
        return;

    auto area = juce::Rectangle<float>(float(meterArea.getX() + 2), float(meterArea.getY() + 4),
                                       float(juce::jmax(0, meterArea.getWidth() - 4)),
                                       float(juce::jmax(0, meterArea.getHeight() - 8)));
    const auto half = juce::jmax(0.0f, (area.getWidth() - 6.0f) / 2.0f);
    const auto inBounds = area.removeFromLeft(half);
    area.removeFromLeft(6.0f);
    const auto outBounds = area.removeFromLeft(half);

    drawLevelMeter(g, inBounds, inputMeter, "IN");
    drawLevelMeter(g, outBounds, outputMeter, "OUT");
}

void MorthwickEditor::drawLevelMeter(juce::Graphics& g, juce::Rectangle<float> bounds, float level,
                                     const char* caption)
{
    const auto labelHeight = juce::jmin(bounds.getHeight(), 14.0f);
    const auto captionBand = bounds.withTop(bounds.getBottom() - labelHeight);
    const auto well = bounds.withHeight(bounds.getHeight() - labelHeight);

    g.setColour(juce::Colour(0xff0c0a08u));
    g.fillRect(well);

    const int lit = litSegments(level);

    const auto segmentHeight = (well.getHeight() - 4.0f) / float(meterSegments);
    const auto segmentWidth = well.getWidth() - 6.0f;
    const auto litHeight = segmentHeight - 1.5f;
    if (segmentWidth > 0.0f && litHeight > 0.0f)
    {
        const auto lowColour = EditorPalette::bone.darker(0.15f);
        for (int i = 1; i <= meterSegments; ++i)
        {
            const auto frac = float(i) / float(meterSegments);
            const auto base = frac > 0.94f  ? EditorPalette::flame
                              : frac > 0.8f ? EditorPalette::brass
                                            : lowColour;
            g.setColour(i <= lit ? base : base.withAlpha(0.08f));
            g.fillRect(juce::Rectangle<float>(well.getX() + 3.0f,
                                              well.getBottom() - 2.0f - float(i) * segmentHeight,
                                              segmentWidth, litHeight));
        }
    }

    g.setColour(EditorPalette::ash);
    g.setFont(impactFont(12.0f).withExtraKerningFactor(0.1f));
    const auto textBand = juce::Rectangle<float>(captionBand.getX() - 8.0f, captionBand.getY(),
                                                 juce::jmax(0.0f, captionBand.getWidth() + 16.0f),
                                                 captionBand.getHeight());
    g.drawText(caption, textBand, juce::Justification::centred, false);
}
