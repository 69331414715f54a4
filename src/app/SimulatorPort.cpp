/*
 * Every call returns the one module; C++ makes its first construction safe against concurrent
 * callers.
 */
#include "app/SimulatorPort.h"

BuiltInModule& SimulatorPort::Instance() {
    static BuiltInModule module;
    return module;
}
