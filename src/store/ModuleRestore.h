#pragma once
#include <string>
#include <vector>

#include "store/Backup.h"
#include "store/BackupFile.h"

class CCommunication;

// Writing a backup back to a module, each template under its own ID, then reading every one back to
// compare it with the backup.

// What to do with an ID of the backup that is already enrolled on the module.
enum class RestorePolicy {
    Refuse,     // write nothing at all and name the clashing IDs
    Skip,       // leave the module's template and go on with the next ID
    Overwrite,  // replace the module's template
};

struct RestoreOptions {
    RestorePolicy policy = RestorePolicy::Refuse;
    // Delete every template of the module first (the caller has asked the user).
    bool clean = false;
    // Take a backup whose completeness mark says incomplete.
    bool partial = false;
    // The module's capacity: the highest ID it is asked about and written to.
    int capacity = 0;
    BackupEdition edition = BackupEdition::Current;
};

enum class RestoreStatus {
    Done,          // every ID was written (or skipped) and read back equal
    Failures,      // the run went through, but some IDs failed
    BadFile,       // the backup file was refused; nothing was sent
    Incomplete,    // the backup is marked incomplete and partial was not asked for; nothing was sent
    OutOfRange,    // the backup holds IDs above the capacity; nothing was written
    Refused,       // IDs clash under the Refuse policy; nothing was written
    Stopped,       // asked to stop; the IDs written before are kept
    LinkFailed,    // an exchange failed
    ModuleFailed,  // the module refused a command the whole run needs (its ID list, its setting, the clean)
};

enum class IdOutcome {
    Written,      // stored, and read back equal
    Skipped,      // enrolled on the module already (Skip policy)
    Failed,       // the module refused it, or it read back different
    NotWritten,   // the run ended before it
    Interrupted,  // the link failed while it was being written: the module may or may not hold it
};

struct IdReport {
    int id = 0;
    IdOutcome outcome = IdOutcome::NotWritten;
    // The module's code when it failed; 0 for a template that read back different.
    int result = 0;
    // Stored, but the read-back could not be done (the run ended first).
    bool unverified = false;
};

struct RestoreReport {
    RestoreStatus status = RestoreStatus::Done;
    // The module's code or COMM_FAILED that ended the run.
    int result = 0;
    // Refused: the clashing IDs; OutOfRange: the IDs above the capacity.
    std::vector<int> conflicts;
    // One entry per template of the backup, by ascending ID.
    std::vector<IdReport> ids;
    // The duplication check was switched off for the run, and whether it was put back.
    bool duplicateCheckChanged = false;
    bool duplicateCheckRestored = true;
    BackupFileStatus fileStatus = BackupFileStatus::Ok;
    BackupFileProblem fileProblem;

    int Count(IdOutcome outcome) const;
};

// Writes the backup to the module under the options.
RestoreReport RestoreBackup(CCommunication& link, const Backup& backup, const RestoreOptions& options,
                            const BackupProgress& progress);

// Reads the backup file and, when every row of it passed its checks, restores it.
RestoreReport RestoreBackupFile(CCommunication& link, const std::string& path, const RestoreOptions& options,
                                const BackupProgress& progress);

// The IDs as a list: "1, 2, 5".
std::string IdListText(const std::vector<int>& ids);

// Why a restore that ended Refused or OutOfRange wrote nothing, without what to do about it: "these IDs are
// already enrolled on the module: 1, 2", "the backup holds IDs above the capacity 500: 501, 502".
std::string RestoreConflictText(const RestoreReport& report, int capacity);

// The word for an outcome, as the reports print it.
std::string IdOutcomeName(IdOutcome outcome);
