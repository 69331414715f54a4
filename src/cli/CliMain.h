#pragma once

// whorlix-cli from its arguments to its exit status.
int RunCli(int argc, char** argv);
