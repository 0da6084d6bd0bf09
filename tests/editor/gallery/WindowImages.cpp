#include "Gallery.h"
#include "PngFile.h"

#include "EditorInspector.h"

#include <iostream>

namespace
{
// The window as it opens, and the same window with its layout cells outlined, to check by eye
// that every control sits in its cell and nothing overlaps.
void writeWindow(const juce::File& folder, int width, int height, const juce::String& name)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    editor.setSize(width, height);
    EditorInspector inspector{editor};

    const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
    if (!writePng(image, folder.getChildFile(name + ".png")))
        std::cerr << "Cannot write " << name << ".png\n";

    auto outlined = image.createCopy();
    {
        juce::Graphics g(outlined);
        g.setColour(juce::Colours::cyan.withAlpha(0.8f));
        for (auto& section : inspector.layout().sections)
            g.drawRect(section.bounds);
        for (auto& module : inspector.layout().modules)
            g.drawRect(module.bounds);
        g.setColour(juce::Colours::yellow.withAlpha(0.8f));
        for (const auto& area :
             {inspector.eyesPanel(), inspector.titleArea(), inspector.emblemPanel(),
              inspector.emblemArea(), inspector.presetPanel(), inspector.dividerStrip(),
              inspector.rackLabelArea(), inspector.meterArea(), inspector.stepGridArea()})
            g.drawRect(area);
        g.setColour(juce::Colours::magenta.withAlpha(0.7f));
        for (int i = 0; i < editor.getNumChildComponents(); ++i)
            g.drawRect(editor.getChildComponent(i)->getBounds());
    }
    if (!writePng(outlined, folder.getChildFile(name + "-outlined.png")))
        std::cerr << "Cannot write " << name << "-outlined.png\n";

    // The artwork alone, free of the knobs and the animation, for comparing two builds pixel by
    // pixel: the cached images as rendered, and the window's own painting of them at the
    // window's scale and at twice it.
    const auto write = [&](const juce::Image& picture, const juce::String& suffix)
    {
        if (!writePng(picture, folder.getChildFile(name + suffix + ".png")))
            std::cerr << "Cannot write " << name << suffix << ".png\n";
    };
    write(inspector.backgroundImage(), "-backdrop-2x");
    write(inspector.overlayImage(), "-title-2x");
    for (const int scale : {1, 2})
    {
        juce::Image painted(juce::Image::ARGB, width * scale, height * scale, true);
        {
            juce::Graphics g(painted);
            g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
            editor.paint(g);
        }
        write(painted, "-paint-" + juce::String(scale) + "x");
    }
}
} // namespace

void writeWindowImages(const juce::File& folder)
{
    writeWindow(folder, 1180, 850, "window");
    writeWindow(folder, 1400, 1000, "window-1400x1000");
}
