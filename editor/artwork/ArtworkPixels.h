#pragma once

// The per-pixel part of the backdrop, done off the message thread: the base image, its upscale to
// twice the size and the scratches over that, in bands of rows that helper threads start on as
// soon as this is made, while the owner goes on (lettering the texts); take() computes the bands
// no helper has begun on the calling thread and gives the images. Dropped untaken, it begins no
// new band and waits for the ones under way.

#include "artwork/ArtworkScene.h"
#include "artwork/ArtworkScratches.h"
#include "pixels/BackgroundTask.h"
#include "pixels/PixelRows.h"

#include <atomic>
#include <memory>

class ArtworkPixels
{
public:
    ArtworkPixels(const ArtworkScene& scene, int threads);

    const ArtworkScene& scene() const { return renderedScene; }

    struct Images
    {
        juce::Image base;      // the scene's size
        juce::Image scratched; // twice that, scratched
        juce::Random random;   // the generator after the scratches, for the bolts
    };
    // Once only.
    Images take();

private:
    void runJob(int job);

    const ArtworkScene renderedScene;
    juce::Random random{scratchSeed};
    const std::vector<Scratch> scratches;
    const RowBands bands;
    PixelRows base;
    PixelRows doubled;
    // Per band of the base image: its rows are written.
    std::unique_ptr<std::atomic<bool>[]> baseBandDone;
    // Last, so that it is finished before everything it uses goes.
    BackgroundTask task;
};
