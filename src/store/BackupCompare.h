#pragma once
#include <vector>

#include "store/Backup.h"

class CCommunication;

// A backup held against a module's database, without writing anything to the module.

enum class CompareKind {
    Same,        // the module holds exactly the backup's template
    Differs,     // the module holds another template under the ID
    Missing,     // in the backup, not enrolled on the module
    Extra,       // enrolled on the module, not in the backup
    Unreadable,  // enrolled on the module, but it refused to give the template
};

struct CompareEntry {
    int id = 0;
    CompareKind kind = CompareKind::Same;
    // The module's code for an unreadable template.
    int result = 0;
};

enum class CompareStatus { Done, Stopped, LinkFailed, ModuleFailed };

struct CompareOptions {
    int capacity = 0;
    BackupEdition edition = BackupEdition::Current;
};

struct CompareReport {
    CompareStatus status = CompareStatus::Done;
    int result = 0;
    // Every ID of the backup and of the module, ascending.
    std::vector<CompareEntry> entries;

    int Count(CompareKind kind) const;
    // True when the run went through and every ID is the same on both sides.
    bool Equal() const;
};

CompareReport CompareWithModule(CCommunication& link, const Backup& backup, const CompareOptions& options,
                                const BackupProgress& progress);

// The word for a kind, as the reports print it.
const char* CompareKindName(CompareKind kind);
