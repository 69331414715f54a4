#pragma once
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"
#include "cli/Report.h"

// Helpers the commands share: checking IDs, ending with a refusal, reading the module's texts.

// "Please input correct user id(1~N)" with the capacity.
std::string UserIdMessage(int capacity);

// The value of the option, a user ID from 1 to the capacity; nothing after the refusal of a missing one
// was reported.
std::optional<int> UserIdOption(CliContext& context, CliReport& report, const CommandArgs& args,
                                const char* option);

// Opens the device link unless it is open; false after the failure was reported.
bool Connect(CliContext& context, CliReport& report);

// Reports the failure outside the module and returns its exit status.
int Refuse(CliContext& context, CliReport& report, int nExitStatus, const std::string& why);

// Reports the device link result (successText for 0) and returns the exit status.
int Finish(CliContext& context, CliReport& report, int nResult, const std::string& successText);

// Text in the system's narrow character set as UTF-8. The locale is taken from the environment at the
// first conversion, not at every start: most commands never convert anything.
std::string NarrowToUtf8(const std::string& narrow);

// A text the module sent, in the system's narrow character set, up to its first zero byte or the end of
// the buffer, as UTF-8.
std::string ModuleText(const void* pBuffer, size_t nCapacity);

// Characters of a text given on the command line (in the system's character set).
size_t CharacterCount(const std::string& narrow);
