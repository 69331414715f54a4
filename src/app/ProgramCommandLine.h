#pragma once
#include <string>
#include <vector>

// Who a program is: for --help and --version, the application name and the desktop entry.
struct ProgramIdentity {
    const char* name;       // "Whorlix": the program file, the application name and the window's class
    const char* version;    // "2.9"
    const char* desktopId;  // "org.whorlix.Whorlix": its desktop entry and icon
    const char* summary;    // what the program is, in a few lines for --help
};

// What the command line asks for. --help (-h) and --version are the programs' own arguments, and the
// first of them decides; everything else is left to Qt, which takes its own (-platform NAME, -style
// NAME, ...) and passes over the rest, as the programs always have.
enum class ProgramRequest { OpenWindow, PrintHelp, PrintVersion };

ProgramRequest ReadProgramRequest(int argc, char** argv);

// True when the command line holds --verbose: the driver's trace lines go to stderr, as WHORLIX_DEBUG=1
// makes them go.
bool ReadVerboseRequest(int argc, char** argv);

// --station PLAN opens the production station's window alone, with the plan loaded; --port P (repeated)
// names its ports and --records WHERE its records (as OpenRecordStore takes them). error is set when an
// option lacks its value.
struct StationRequest {
    bool open = false;
    std::string plan;
    std::vector<std::string> ports;
    std::string records;
    std::string error;
};

StationRequest ReadStationRequest(int argc, char** argv);

// The texts that --help and --version print.
std::string ProgramHelpText(const ProgramIdentity& program);
std::string ProgramVersionText(const ProgramIdentity& program);
