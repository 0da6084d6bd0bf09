#include "ArtworkCache.h"
#include "MorthwickEditor.h"

void MorthwickEditor::renderBackground()
{
    // A window of no size keeps the images it had.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    ArtworkScene scene;
    scene.width = getWidth();
    scene.height = getHeight();
    // The order decides which panel owns an overlap and which seed each title gets.
    for (const auto& section : sections)
        scene.panels.push_back(
            {section.bounds.toFloat(), section.title, isHighlightedSection(section.title)});
    for (const auto& module : modules)
        scene.panels.push_back({module.bounds.toFloat(), module.title, false});
    scene.panels.push_back({emblemPanel.toFloat(), {}, false});

    scene.eyesPanel = eyesPanel;
    scene.titleArea = titleArea;
    scene.emblemPanel = emblemPanel;
    scene.emblemArea = emblemArea;
    scene.presetPanel = presetPanel;
    scene.dividerStrip = dividerStrip;
    scene.rackLabelArea = rackLabelArea;
    scene.meterArea = meterArea;
    scene.stepGridArea = stepGridArea;

    const auto images = cachedArtwork(scene);
    backgroundImage = images.background;
    overlayImage = images.overlay;
}
