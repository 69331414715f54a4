/*
 * Clones one module onto another. The source's backup is read into memory and the caller is asked
 * for restore options for it. The target is restored only when the read is Done and options come
 * back.
 */
#include "operations/Clone.h"

CloneOutcome CloneModule(CCommunication& source, CCommunication& target, const BackupOptions& backupOptions,
                         const RestoreOptionsFor& restoreOptions, const BackupProgress& progress) {
    CloneOutcome outcome;
    outcome.read = ReadModuleBackup(source, backupOptions, progress);
    if (outcome.read.status != BackupRunStatus::Done) {
        return outcome;
    }
    const std::optional<RestoreOptions> options = restoreOptions(outcome.read.backup);
    if (!options) {
        return outcome;
    }
    outcome.restore = RestoreBackup(target, outcome.read.backup, *options, progress);
    outcome.restoreRan = true;
    return outcome;
}
