#include "FactoryPrograms.h"

#include "MorthwickProcessor.h"

// Placeholder table until the programs are filled in.
const std::vector<FactoryProgram>& getFactoryPrograms()
{
    static const std::vector<FactoryProgram> programs{{"Init (Clean)", {}}};
    return programs;
}

int MorthwickProcessor::getNumPrograms()
{
    return int(getFactoryPrograms().size());
}

int MorthwickProcessor::getCurrentProgram()
{
    const juce::ScopedLock lock(programLock);
    return currentProgram;
}

void MorthwickProcessor::setCurrentProgram(int index)
{
    juce::ignoreUnused(index);
}

const juce::String MorthwickProcessor::getProgramName(int index)
{
    if (juce::isPositiveAndBelow(index, getNumPrograms()))
        return getFactoryPrograms()[size_t(index)].name;
    return {};
}
