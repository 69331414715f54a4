#pragma once
#include <string>

struct CliCommand;

// whorlix-cli --help: options, commands, exit statuses, environment and the JSON keys.
std::string GlobalHelp();
// whorlix-cli COMMAND --help.
std::string CommandHelp(const CliCommand& command);
// "whorlix-cli 2.9".
std::string VersionText();
// The usage line printed after a usage error.
std::string UsageHint();
