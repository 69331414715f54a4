#pragma once
#include <csignal>

// Ctrl+C and SIGTERM ask the running command to stop: the handler records the signal and raises the stop
// event, which ends the link's wait for the module at once; the command sees the record, puts the module
// back into a sane state and ends. A second signal ends the program at once.

// 0, or the number of the signal that asked to stop.
extern volatile std::sig_atomic_t g_nStopSignal;

class StopEvent;

// Raised by the first signal, so that a link waiting for the module wakes up at once (CCommunication::
// SetStopFd).
const StopEvent& ProgramStopEvent();

void InstallStopHandlers();

inline bool StopRequested() {
    return g_nStopSignal != 0;
}

// The exit status after a stop: 128 + the signal's number, 130 for Ctrl+C.
int StoppedExitStatus();
