/*
 * Copies the window layout into a scene, then adds panels for the sections, then the modules, then
 * the emblem panel, in that order.
 */
#include "artwork/ArtworkScene.h"

ArtworkScene artworkScene(const WindowLayout& layout)
{
    ArtworkScene scene;
    static_cast<WindowLayout&>(scene) = layout;
    // Stops at whichever is shorter, the layout's list or the editor table, so extra entries on
    // either side get no panel.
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
