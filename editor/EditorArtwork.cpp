#include "ArtworkCache.h"
#include "ArtworkThreads.h"
#include "DisplayFonts.h"
#include "MorthwickEditor.h"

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
