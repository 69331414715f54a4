#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"
#include "cli/Report.h"
#include "operations/ModuleCapacity.h"
#include "store/Backup.h"
#include "store/ModuleBackup.h"
#include "store/ModuleRestore.h"

// What the backup commands share: the engine's progress on the progress bar with Ctrl+C as its stop, the
// restore options from the command line, and the reports of a backup and of a restore.

// The edition of the run (--legacy).
BackupEdition CliBackupEdition(const CliContext& context);
BackupProgress CliBackupProgress(CliContext& context);

// Reads the backup file; false after the refusal was reported (the file's fault: CLI_EXIT_FILE).
bool ReadBackupForCommand(CliContext& context, CliReport& report, const std::string& path, Backup& backup);

// --policy, --clean and --partial for this backup, checked before anything is sent; nothing after the
// refusal was reported. A --clean without --yes is refused here where no one can be asked; on a terminal it
// is asked once the capacity is known (ConfirmClean). The capacity is the caller's to set.
std::optional<RestoreOptions> RestoreOptionsFromArgs(CliContext& context, CliReport& report,
                                                     const CommandArgs& args, const Backup& backup);
// A --clean without --yes asks on the terminal whether every template, IDs 1 to the capacity, goes; false
// after the refusal was reported. True without --clean or with --yes.
bool ConfirmClean(CliContext& context, CliReport& report, const CommandArgs& args, int capacity);

// Fills the report of a backup run and emits it; the exit status. The capacity lines (ReportCapacity) go
// before the report's own where it has any.
int EmitBackupRun(CliContext& context, CliReport& report, const BackupRun& run,
                  const std::vector<std::string>& capacityLines);
// Fills the report of a restore to a module of that capacity and emits it; the exit status.
int EmitRestoreReport(CliContext& context, CliReport& report, const RestoreReport& restore,
                      const CapacityOutcome& capacity, const std::vector<std::string>& capacityLines);
