#pragma once
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"
#include "cli/Report.h"
#include "operations/FieldText.h"

// Helpers the commands share: checking IDs, ending with a refusal, reading the module's texts.

// The value of the option, a user ID from 1 to the capacity; nothing after the refusal of a missing one
// was reported.
std::optional<int> UserIdOption(CliContext& context, CliReport& report, const CommandArgs& args,
                                const char* option);

// Opens the device link unless it is open; false after the failure was reported.
bool Connect(CliContext& context, CliReport& report);

// Reports the failure outside the module and returns its exit status.
int Refuse(CliContext& context, CliReport& report, int nExitStatus, const std::string& why);

// Refuses an output file that cannot be written, before anything is sent: "PATH: <windowText> (reason)",
// exit CLI_EXIT_FILE. False when the file can be written.
bool RefuseUnwritable(CliContext& context, CliReport& report, const std::string& path,
                      const char* windowText);

// Reports the device link result (successText for 0) and returns the exit status.
int Finish(CliContext& context, CliReport& report, int nResult, const std::string& successText);

// Takes the system's narrow character set from the environment, once: the module's texts and those given on
// the command line are in it. A command calls it before it converts or measures such a text; most commands
// never do, and do not take the time.
void UseSystemCharacterSet();

// Text in the system's narrow character set as UTF-8.
std::string NarrowToUtf8(const std::string& narrow);

// Refuses a text too long for the module's field as a usage error, the count of bytes after a space; false
// when there is nothing to refuse.
bool RefuseTooLong(CliContext& context, CliReport& report, const std::optional<TextTooLong>& tooLong);
