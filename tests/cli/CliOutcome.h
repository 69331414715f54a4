#pragma once
// What one run of whorlix-cli ended with, and how it is run: the same for a run in this process
// (CliInProcess.h) and one as a program of its own (CliProcess.h).
#include <string>
#include <vector>

struct CliOutcome {
    int status = -1;  // exit status; 128 + n when a signal n ended it
    std::string out;
    std::string err;
};

struct CliRunOptions {
    std::vector<std::string> environment;  // "NAME=value" added to the test's own (less WHORLIX_*)
    bool stderrTerminal = false;           // stderr goes to a pseudo-terminal
    std::string input;                     // written to stdin, which is then closed
    std::string stdoutPath;                // stdout goes to this file instead (/dev/full)
};
