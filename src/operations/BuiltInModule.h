#pragma once
#include <string>

#include "operations/BuiltInModulePort.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

class CCommunication;

// The simulated module built into the programs, so that every function can be tried with no hardware:
// served on a pseudo-terminal for the serial line, and as a simulated drive for USB discovery. A finger
// lands on its sensor a moment after the sensor is switched on and stays for a second; once captured it
// lifts and lands again as long after, so that the captures of an enrollment are separate presses.
class BuiltInModule {
public:
    BuiltInModule();
    ~BuiltInModule();
    BuiltInModule(const BuiltInModule&) = delete;
    BuiltInModule& operator=(const BuiltInModule&) = delete;

    // Serves the module on its terminal, once; 0, or the errno of the step that failed. Its thread takes no
    // stop signal: the program's own thread handles Ctrl+C.
    int StartSerial();
    // The terminal the module is served on, once started.
    const std::string& DevicePath() const { return m_endpoint.DevicePath(); }
    // The faults of its serial line.
    SimFaults& Faults() { return m_endpoint.Faults(); }
    // The drive source that lists the module's drive alone.
    ScsiDriveSource& Drives() { return m_drives; }

    // Makes the link reach the module in the mode: the port name opens its terminal, and USB discovery
    // finds its drive (the serial mode takes the drive away again, as the module then speaks in packets).
    void PrepareLink(CCommunication& link, int nMode, const std::string& portName);
    // The link forgets the module's drive; a source someone else gave the link stays.
    void ReleaseLink(CCommunication& link);

    SimModule& Module() { return m_module; }

private:
    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    SimDriveSource m_drives;
    bool m_serving = false;
};
