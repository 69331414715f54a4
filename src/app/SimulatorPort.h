#pragma once
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

// The simulated module built into the program, behind the port list's "Simulator" entry: served on a
// pseudo-terminal for the serial mode, and as a simulated drive for USB discovery. It starts on first use
// and lives until the program ends.
class SimulatorPort {
public:
    static SimulatorPort& Instance();

    // Starts the module once and makes "Simulator" open its terminal; false when it cannot start.
    bool Start();
    // Prepares the module for a connection in the mode (serial or USB); USB discovery then finds it.
    void PrepareFor(int nMode);
    // Discovery goes back to the system's drives.
    static void Release();

    SimModule& Module() { return m_module; }

private:
    SimulatorPort();

    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    SimDriveSource m_drives;
    bool m_started = false;
};
