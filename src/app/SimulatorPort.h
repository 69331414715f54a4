#pragma once
#include "operations/BuiltInModule.h"

// The window's built-in module, behind the port list's "Simulator" entry: made on first use, it lives until
// the program ends.
struct SimulatorPort {
    static BuiltInModule& Instance();
};
