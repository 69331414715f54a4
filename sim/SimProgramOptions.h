#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimFaults.h"

// The command line of whorlix-sim.
struct SimProgramOptions {
    std::string link;
    uint32_t baud = 115200;
    bool baudGiven = false;
    uint32_t deviceId = 1;
    uint32_t fingerEvery = 0;
    uint32_t fingerAfter = 0;
    uint32_t finger = 1;
    uint32_t captureMs = 40;   // each capture attempt, as a sensor takes it
    uint32_t capacity = 3000;  // the highest template ID the module takes
    bool pace = false;
    bool help = false;
    bool version = false;

    // Plays the module's side of this capture instead of simulating a module.
    std::string replay;
    bool replayTiming = false;
    uint32_t replayInterface = 0;

    // Line faults, each as SimFaults takes it; those not given stay off.
    std::optional<uint32_t> dropPacket;
    std::optional<uint32_t> corruptPacket;
    uint32_t delayMs = 0;
    uint32_t lateOnceMs = 0;
    std::optional<uint32_t> stallAfter;
    bool silent = false;
    std::optional<uint32_t> hangUpAfter;
    std::optional<uint32_t> answerTo;
    std::optional<uint32_t> copyTo;
};

extern const char SIM_PROGRAM_USAGE[];
extern const char SIM_PROGRAM_HELP[];

// Reads the arguments after the program name. Empty on success; otherwise what is wrong, naming the option
// ("--baud: 12345 is not one of 9600, 19200, ...").
std::string ParseSimProgramOptions(int argc, char** argv, SimProgramOptions& options);

// Switches on the line faults the options ask for.
void ApplySimFaults(const SimProgramOptions& options, SimFaults& faults);
