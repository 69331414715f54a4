#pragma once
// whorlix-cli run in this process: RunCli of cli/CliMain.h called directly, with stdin, stdout and stderr
// taken over for the run, the environment given through RunCli's lookup, and the process-wide state the
// program keeps reset before the run and the test's own put back after it. The default way for the tests to
// run the program; CliProcess.h runs it as a process of its own where that is the point.
#include <string>
#include <vector>

#include "CliOutcome.h"

// Runs the program to its end, as `whorlix-cli ARGS` with main's check of stdout after it:
// - the environment is the test's own less its WHORLIX_* variables, with options.environment added; the
//   program reads it through RunCli's lookup (WHORLIX_DEBUG, which the platform layer reads from the process
//   itself, cannot be given here: such a test runs a process);
// - stdin holds options.input; stdout and stderr go to files in memory, or stderr to a pseudo-terminal
//   (options.stderrTerminal) and stdout to options.stdoutPath;
// - the program's stop request, stop event, stdout failure and edition start as in a new process; the signal
//   handlers it installs, the edition, the drive source and the trace sink are the test's again after it.
// The program's trace lines (platform/Trace.h) go nowhere, as they do in a process started without
// WHORLIX_DEBUG. Not for use from two threads at once.
CliOutcome RunCli(const std::vector<std::string>& args, const CliRunOptions& options = {});
