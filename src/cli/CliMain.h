#pragma once
#include "cli/GlobalOptions.h"

// whorlix-cli from its arguments to its exit status.
int RunCli(int argc, char** argv);
// The same with the environment's defaults read through the lookup.
int RunCli(int argc, char** argv, EnvironmentLookup environment);

// For tests that run the command line more than once in one process: forgets what an earlier run left in the
// process (a stop request with its raised stop event, a failed write to stdout, the edition it chose), so
// that the next run starts as a new program does. The program itself never calls it.
void ResetCliRunState();
