#pragma once
#include <functional>
#include <optional>

#include "store/ModuleBackup.h"
#include "store/ModuleRestore.h"

class CCommunication;

// One module's whole template database onto another, both links open: read into memory, then restored.
// Nothing goes to disk, and the source is only read.

struct CloneOutcome {
    BackupRun read;           // the source's database as read (no file written)
    bool restoreRan = false;  // the read went through and the caller gave restore options for it
    RestoreReport restore;    // the target's restore, when it ran
};

// The restore options for the backup as read, or nothing to write nothing (an incomplete backup the caller
// does not want restored, say).
using RestoreOptionsFor = std::function<std::optional<RestoreOptions>(const Backup&)>;

CloneOutcome CloneModule(CCommunication& source, CCommunication& target, const BackupOptions& backupOptions,
                         const RestoreOptionsFor& restoreOptions, const BackupProgress& progress);
