#pragma once
#include <string>

struct CliCommand;

// The help texts, made from the command table.

// whorlix-cli --help: options, commands, exit statuses, environment and the JSON keys.
std::string GlobalHelp();
// whorlix-cli GROUP --help ("template"): its commands.
std::string GroupHelp(const std::string& group);
// The usage of a group given without its command: the usage line and the group's commands.
std::string GroupUsage(const std::string& group);
// whorlix-cli COMMAND --help.
std::string CommandHelp(const CliCommand& command);
// "Usage: whorlix-cli [global options] template get --id N -o FILE.fpt".
std::string CommandUsage(const CliCommand& command);
// "whorlix-cli 2.9".
std::string VersionText();
// The usage line printed after a usage error.
std::string UsageHint();
// The same after a usage error of one command.
std::string CommandHint(const CliCommand& command);
