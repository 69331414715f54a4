#pragma once
#include <string>
#include <vector>

#include "store/Backup.h"

class CCommunication;

// Backing up a module's whole template database: what the module says about itself, its enrolled IDs,
// then the template of each, with progress and a way to stop between two module commands.

struct BackupOptions {
    // The highest ID asked for (the window's Fp Count, the command-line tool's capacity).
    int capacity = 0;
    BackupEdition edition = BackupEdition::Current;
};

enum class BackupRunStatus {
    Done,          // every listed ID was asked; those the module refused are in the backup's unread list
    Stopped,       // asked to stop
    LinkFailed,    // an exchange failed: the module no longer answers
    ModuleFailed,  // the module refused to list its IDs
    FileFailed,    // the backup could not be written
};

struct BackupRun {
    BackupRunStatus status = BackupRunStatus::Done;
    // The module's code or COMM_FAILED that ended the run; 0 when it ended otherwise.
    int result = 0;
    // The IDs the module listed as enrolled.
    int listed = 0;
    Backup backup;
    // The file written, if any: the target, or for a run that broke off, the templates read before it in
    // the target's name followed by BACKUP_PARTIAL_SUFFIX, marked incomplete.
    std::string writtenPath;
    std::string fileDetail;
};

constexpr char BACKUP_PARTIAL_SUFFIX[] = ".partial";

// Reads the module into run.backup; writes no file.
BackupRun ReadModuleBackup(CCommunication& link, const BackupOptions& options,
                           const BackupProgress& progress);

// Reads the module and writes the backup file. A run that completes replaces the file at the path; one
// whose link failed after some templates were read keeps them in the partial file beside it; a stopped
// run, or one that read nothing, writes nothing. The file at the path is never replaced by an incomplete
// run, only by one that went through the whole list (its unread IDs, if any, mark it incomplete).
BackupRun BackUpModuleToFile(CCommunication& link, const std::string& path, const BackupOptions& options,
                             const BackupProgress& progress);
