#pragma once
#include <cstdint>
#include <string>

#include "operations/Outcome.h"
#include "protocol/LinkFailure.h"

class BuiltInModule;
class CCommunication;

// Connecting to a module: over a serial port, over USB discovery, and to the built-in simulated module on
// either.

struct LinkSettings {
    int mode = 0;          // COMM_MODE_SERIAL or COMM_MODE_USB
    std::string port;      // serial: a device path, COMn, an alias, or the built-in module's port name
    int baudIndex = 4;     // serial: index into the rate list (4: 115200)
    uint8_t deviceId = 1;  // the module's device ID the packets are addressed to
};

struct ConnectOutcome : Outcome {
    bool opened = false;  // the port or drive is open (after a failed test too: the caller closes it)
    LinkFailure failure;  // why it could not be opened
};

// Makes the link reach the built-in module in the mode: served on its terminal for the serial line, its
// drive for USB discovery. 0, or the errno of a terminal that could not be made.
int ReachBuiltInModule(BuiltInModule& module, CCommunication& link, int mode);

// Opens the link as the settings ask; builtIn, when given, is reached first (the caller gives it when the
// port names it). With testConnection the module must then answer a connection test ("Fail in
// communicating with the device !" when it does not).
ConnectOutcome Connect(CCommunication& link, const LinkSettings& settings, BuiltInModule* builtIn,
                       bool testConnection);
