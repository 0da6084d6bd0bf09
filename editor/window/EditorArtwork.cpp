#include "window/MorthwickEditor.h"

#include "artwork/ArtworkAtWindowScale.h"
#include "pixels/BackgroundTask.h"

void MorthwickEditor::renderBackground()
{
    // A window of no size keeps the images it had.
    if (layout.width <= 0 || layout.height <= 0)
        return;

    const auto images = renderArtwork(artworkScene(layout), {false, backgroundThreadCount()});
    backgroundImage = images.background;
    overlayImage = images.overlay;
    // The copies of the images before are not needed again.
    atWindowScale = nullptr;
}
