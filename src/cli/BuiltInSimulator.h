#pragma once
#include <memory>
#include <string>

#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

// The port name that starts the simulated module inside the program.
constexpr char SIMULATOR_PORT[] = "Simulator";

// The simulated module behind --port Simulator, as the windows have it: served on a pseudo-terminal for
// the serial line, or as a simulated drive that USB discovery finds. A finger lands on its sensor a
// moment after the sensor is switched on. It lives until the object goes.
class BuiltInSimulator {
public:
    BuiltInSimulator();
    ~BuiltInSimulator();
    BuiltInSimulator(const BuiltInSimulator&) = delete;
    BuiltInSimulator& operator=(const BuiltInSimulator&) = delete;

    // Serves the module on its terminal. 0, or the errno of the step that failed.
    int StartSerial();
    // The terminal the module is served on, once started.
    std::string DevicePath() const { return m_endpoint.DevicePath(); }
    // Makes the module's drive (and only it) the one that Drives() lists, and the drive source of the
    // program, for discovery that does not go through a link.
    void AddDrive();
    ScsiDriveSource& Drives() { return m_drives; }

    SimModule& Module() { return m_module; }

private:
    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    SimDriveSource m_drives;
    bool m_driveInstalled = false;
};
