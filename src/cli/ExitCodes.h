#pragma once

// Exit statuses of whorlix-cli, as --help and the README document them.
constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_MODULE = 1;  // the module answered with a failure
constexpr int CLI_EXIT_USAGE = 2;   // the command line or an argument was wrong; nothing was sent
constexpr int CLI_EXIT_LINK = 3;    // the port could not be opened, or the module did not answer
constexpr int CLI_EXIT_FILE = 4;    // a file could not be read or written
// Stopped by a signal: 128 + its number, 130 for Ctrl+C.
constexpr int CLI_EXIT_SIGNAL_BASE = 128;

// The exit status of a device link result: 0, the module's code or COMM_FAILED.
int ExitForResult(int nResult);
