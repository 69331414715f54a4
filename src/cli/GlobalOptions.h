#pragma once
#include <string>
#include <vector>

// The options before the command: how to reach the module and how to report. The environment gives
// defaults for the port, the rate and the device ID; the command line wins over it.
struct GlobalOptions {
    std::string port;  // "COM3", "/dev/ttyUSB0", "Simulator"; empty when none was given
    bool portFromEnvironment = false;
    bool usb = false;
    int baudIndex = 4;           // index into BaudRateTable: 115200
    int deviceId = 0;            // destination of every packet
    bool deviceIdGiven = false;  // on the command line
    bool legacy = false;
    int capacity = 0;  // the highest user ID; 0: the edition's default
    bool json = false;
    bool trace = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Reads the environment variable; null when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// Reads the global options from args (the arguments after the program name) up to the first argument that
// is not one of them: the command, whose index goes to commandIndex (args.size() when there is none).
// Empty on success; otherwise what is wrong, naming the option or the variable.
std::string ParseGlobalOptions(const std::vector<std::string>& args, EnvironmentLookup environment,
                               GlobalOptions& options, size_t& commandIndex);

// Set the rate and the device ID from a text; empty on success, else what is wrong, naming the source.
std::string SetBaud(const std::string& source, const std::string& text, GlobalOptions& options);
std::string SetDeviceId(const std::string& source, const std::string& text, GlobalOptions& options);

// "9600, 19200, ..., 921600".
std::string BaudRateList();
