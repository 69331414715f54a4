#pragma once
#include "app/ProgramCommandLine.h"

// The common start of both programs, after main has chosen the edition: prints --help or --version and
// ends without a window or the single-instance lock; otherwise checks that there is a display, sets up Qt
// (names, window icon) and runs the application. Returns the process exit code.
int RunProgram(const ProgramIdentity& program, int argc, char** argv);

// The production station's window alone, for --station: the plan loaded, the ports and records as given.
// Runs until the window closes.
int RunStationWindow(const StationRequest& request);
