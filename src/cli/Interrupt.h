#pragma once
#include <csignal>

// Ctrl+C and SIGTERM ask the running command to stop: the handler only records the signal, and the command
// looks at the record between two module commands (the device link between two chunks of a long
// transfer), puts the module back into a sane state and ends. A second signal ends the program at once.

// 0, or the number of the signal that asked to stop.
extern volatile std::sig_atomic_t g_nStopSignal;

void InstallStopHandlers();

inline bool StopRequested() {
    return g_nStopSignal != 0;
}

// The exit status after a stop: 128 + the signal's number, 130 for Ctrl+C.
int StoppedExitStatus();
