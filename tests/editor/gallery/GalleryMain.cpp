// Writes PNG images of the editor's pieces and of the whole window for a developer to look at:
//   editor_gallery [folder]   (default: ./editor-images)

#include "Gallery.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder =
        argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                 : juce::File::getCurrentWorkingDirectory().getChildFile("editor-images");
    if (!folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    writeFoundationImages(folder);
    writeEyesAndDialogImages(folder);
    writeWindowImages(folder);
    std::cout << "Images written to " << folder.getFullPathName() << "\n";
    return 0;
}
