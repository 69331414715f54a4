#pragma once

// The common start of both programs, after main has chosen the edition: checks that there is a display,
// sets up Qt and runs the application. Returns the process exit code.
int RunProgram(const char* name, int argc, char** argv);
