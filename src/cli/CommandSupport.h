#pragma once
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"
#include "cli/Report.h"
#include "operations/FieldText.h"
#include "operations/ModuleCapacity.h"

// Helpers the commands share: checking IDs, ending with a refusal, reading the module's texts.

// The highest user ID the command line takes: --capacity when it was given, else the edition's largest
// capacity; the module's own capacity is checked once the link is open (ConnectForId).
int UserIdBound(const GlobalOptions& options);

// The refusal of an ID above the capacity: "Please input correct user id(1~500)", followed, where the
// edition offers a capacity that takes the ID, by a hint that names --capacity and the capacity in use.
std::string IdAboveCapacityText(const CapacityList& list, const CapacityOutcome& capacity, int id);

// The refusal of a user ID the command line does not take: "Please input correct user id(1~500)" with
// UserIdBound, and when the ID is a number above the capacity --capacity gave, the hint naming the
// capacities that take it.
std::string UserIdRefusal(const GlobalOptions& options, std::optional<int64_t> above);

// The value of the option, a user ID from 1 to UserIdBound; nothing after the refusal of a missing one
// was reported.
std::optional<int> UserIdOption(CliContext& context, CliReport& report, const CommandArgs& args,
                                const char* option);

// Opens the device link unless it is open; false after the failure was reported. The capacity stays
// unknown: the commands that need it connect with one of the two below.
bool Connect(CliContext& context, CliReport& report);
// Opens the link and learns the module's capacity (LinkSession::Capacity), for a command that works on
// every ID up to it; false after the failure was reported.
bool ConnectWithCapacity(CliContext& context, CliReport& report);
// Opens the link for a command on IDs up to `id`, as the user gave them (`given`: "--id 2000"). An ID that
// every capacity of the edition holds costs no query; a higher one is checked against the capacity
// (learned for it) and refused as a usage error naming --capacity. False after the refusal or the failure
// was reported.
bool ConnectForId(CliContext& context, CliReport& report, const std::string& given, int id);

// Adds "capacity" and "capacity_source" ("option", "module" or "fallback") to the report's fields, the keys
// after keyPrefix ("to_capacity"), and returns the line that says the same in plain output ("Capacity of
// --to : 1000 (found on the module)" with whose).
std::string ReportCapacity(CliReport& report, const CapacityOutcome& capacity,
                           const std::string& keyPrefix = "", const std::string& whose = "");
// The same line put before the report's lines, once they are set.
void ReportCapacityFirst(CliReport& report, const CapacityOutcome& capacity);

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
