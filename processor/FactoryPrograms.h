#pragma once

// The built-in programs: a name and the (parameter ID, plain value) pairs applied on top of
// the voice-chain defaults.

#include <vector>

struct ProgramValue
{
    const char* paramID;
    float value;
};

struct FactoryProgram
{
    const char* name;
    std::vector<ProgramValue> values;
};

const std::vector<FactoryProgram>& getFactoryPrograms();
