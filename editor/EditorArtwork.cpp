#include "ArtworkCache.h"
#include "ArtworkThreads.h"
#include "DisplayFonts.h"
#include "MorthwickEditor.h"

ArtworkScene artworkScene(const WindowLayout& layout)
{
    ArtworkScene scene;
    static_cast<WindowLayout&>(scene) = layout;
    for (size_t i = 0; i < layout.sections.size() && i < EditorTable::sectionCount; ++i)
    {
        const auto& entry = EditorTable::knobSections[i];
        scene.panels.push_back(
            {layout.sections[i].bounds.toFloat(), entry.title, entry.highlighted});
    }
    for (size_t i = 0; i < layout.modules.size() && i < EditorTable::moduleCount; ++i)
        scene.panels.push_back(
            {layout.modules[i].bounds.toFloat(), EditorTable::performanceModules[i].title, false});
    scene.panels.push_back({layout.emblemPanel.toFloat(), {}, false});
    return scene;
}

juce::Rectangle<float> panelTitleArea(juce::Rectangle<float> panel)
{
    return {panel.getX() + 14.0f, panel.getY() + 4.0f, panel.getWidth() - 40.0f, 18.0f};
}

MorthwickEditor::ArtworkHeadStart::ArtworkHeadStart()
{
    // A window opened before may have left the images, with the desktop and the fonts.
    const auto scene = artworkScene(computeWindowLayout(defaultWidth, defaultHeight));
    if (cachedOrUnderWay(scene))
        return;
    // Making the desktop asks the system for its settings through a child process, which
    // artwork threads already busy on every core would hold up. Meanwhile the system's font list
    // is read on a thread of its own: nothing here uses a font before the scan is taken, and
    // every later use is on this thread.
    BackgroundResult<bool> fontScan(
        []
        {
            displayFace();
            return true;
        });
    juce::Desktop::getInstance();
    fontScan.take();
    startCachedArtwork(scene);
}

void MorthwickEditor::renderBackground()
{
    // A window of no size keeps the images it had.
    if (layout.width <= 0 || layout.height <= 0)
        return;

    const auto images = cachedArtwork(artworkScene(layout));
    backgroundImage = images.background;
    overlayImage = images.overlay;
}
