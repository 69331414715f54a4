#pragma once
#include "cli/GlobalOptions.h"

// whorlix-cli from its arguments to its exit status.
int RunCli(int argc, char** argv);
// The same with the environment's defaults read through the lookup.
int RunCli(int argc, char** argv, EnvironmentLookup environment);
