#pragma once
#include <string>

#include "cli/CommandArgs.h"
#include "cli/GlobalOptions.h"

struct CliCommand;

// What the command line asks for, parsed (with CLI11) against the command table and checked as far as
// it can be without the module.
struct CommandLine {
    enum class Ask { Run, Help, Version, UsageError };

    Ask ask = Ask::UsageError;
    const CliCommand* command = nullptr;  // the command to run, or whose usage error it is
    std::string name;                     // UsageError: the command's name, or the word given for one
    std::string text;                     // Help: the help; UsageError: what is wrong
    std::string usage;                    // UsageError: the lines that tell the usage
    GlobalOptions options;                // as far as they were read (--json and --quiet always)
    CommandArgs args;                     // Run: the command's options and arguments
};

// argv as main receives it, the program's name first.
CommandLine ParseCommandLine(int argc, const char* const* argv, EnvironmentLookup environment);
