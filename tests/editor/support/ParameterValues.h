#pragma once

// The window's tests read and set the processor's parameters in their plain units with the same
// helpers as the processor's tests.

#include "ParameterAccess.h"

using morthwick::test::allPlainValues;
using morthwick::test::defaultPlainValue;
using morthwick::test::plainValue;
using morthwick::test::setPlainValue;
