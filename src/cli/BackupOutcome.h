#pragma once
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"
#include "cli/Report.h"
#include "store/Backup.h"
#include "store/ModuleBackup.h"
#include "store/ModuleRestore.h"

// What the backup commands share: the engine's progress on the progress bar with Ctrl+C as its stop, the
// restore options from the command line, and the reports of a backup and of a restore.

// The capacity and edition of the run (--capacity, --legacy).
BackupEdition CliBackupEdition(const CliContext& context);
BackupProgress CliBackupProgress(CliContext& context);

// Reads the backup file; false after the refusal was reported (the file's fault: CLI_EXIT_FILE).
bool ReadBackupForCommand(CliContext& context, CliReport& report, const std::string& path, Backup& backup);

// --policy, --clean (confirmed by --yes or on the terminal) and --partial for this backup; nothing after
// the refusal was reported.
std::optional<RestoreOptions> RestoreOptionsFromArgs(CliContext& context, CliReport& report,
                                                     const CommandArgs& args, const Backup& backup);

// Fills the report of a backup run and emits it; the exit status.
int EmitBackupRun(CliContext& context, CliReport& report, const BackupRun& run);
// Fills the report of a restore and emits it; the exit status.
int EmitRestoreReport(CliContext& context, CliReport& report, const RestoreReport& restore);
// The report's fields and lines for a restore, without emitting it.
void FillRestoreReport(CliReport& report, const RestoreReport& restore, int capacity);
