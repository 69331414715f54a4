#pragma once
class CCommunication;

#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

// The simulated module built into the program, behind the port list's "Simulator" entry: served on a
// pseudo-terminal for the serial mode, and as a simulated drive for USB discovery. It starts on first use
// and lives until the program ends.
class SimulatorPort {
public:
    static SimulatorPort& Instance();

    // Starts the module once; false when it cannot start.
    bool Start();
    // Prepares the module and the link for a connection in the mode: "Simulator" opens the module's
    // terminal, and USB discovery finds its drive.
    void PrepareFor(CCommunication& link, int nMode);
    // The link forgets the simulator: discovery goes back to the system's drives.
    static void Release(CCommunication& link);

    SimModule& Module() { return m_module; }

private:
    SimulatorPort();

    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    SimDriveSource m_drives;
    bool m_started = false;
};
