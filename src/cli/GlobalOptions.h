#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandArgs.h"

// The global options: how to reach the module and how to report. The environment gives defaults for the
// port, the rate and the device ID; the command line wins over it.
struct GlobalOptions {
    std::string port;                // "COM3", "/dev/ttyUSB0", "Simulator"; empty when none was given
    std::vector<std::string> ports;  // every --port given, in order: the station runs one module on each
    bool portFromEnvironment = false;
    bool usb = false;
    int baudIndex = 4;           // index into BaudRateTable: 115200
    int deviceId = 0;            // destination of every packet
    bool deviceIdGiven = false;  // on the command line
    bool legacy = false;
    int capacity = 0;            // the highest user ID: --capacity, else the edition's initial capacity
    bool capacityGiven = false;  // --capacity was given; without it the module's capacity is found
    bool json = false;
    bool trace = false;
    std::string capture;          // --capture: the pcapng file of what crosses the links; empty for none
    bool capturePrivate = false;  // --capture-private: templates and images left out of it
    bool quiet = false;
};

// Reads the environment variable; null when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// The global options from what the command line gave (parsed against GlobalOptionTable()) and, where it
// gave nothing, the defaults the environment holds; every variable that is set is checked. Empty on
// success; otherwise what is wrong, naming the option or the variable.
std::string ReadGlobalOptions(const CommandArgs& given, EnvironmentLookup environment,
                              GlobalOptions& options);

// The index of the rate in BaudRateTable, -1 when it is not one of them.
int BaudIndexOf(int64_t rate);

// "9600, 19200, ..., 921600".
std::string BaudRateList();
