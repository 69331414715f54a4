/*
 * Holds a backup against a module's template database without writing to the module.
 * CompareWithModule lists the module's enrolled IDs, merges them with the backup's IDs into one
 * ascending list, and then reads from the module only the IDs both sides hold, comparing their
 * bytes. IDs on one side only are settled by the merge alone and cost no module command. A failed
 * listing ends the run with no entries; a stop or failed link while reading ends it with the
 * unread entries still marked Same, which Equal never counts as equal because the status is not
 * Done.
 */
#include "store/BackupCompare.h"

#include <algorithm>

#include "protocol/Communication.h"
#include "store/ModuleDatabase.h"

namespace {

// DATABASE_STOPPED becomes Stopped with result 0, COMM_FAILED becomes LinkFailed, and any other
// code is taken as the module's and kept in result under ModuleFailed.
void EndRun(CompareReport& report, int result) {
    report.status = result == DATABASE_STOPPED ? CompareStatus::Stopped
                    : result == COMM_FAILED    ? CompareStatus::LinkFailed
                                               : CompareStatus::ModuleFailed;
    report.result = result == DATABASE_STOPPED ? 0 : result;
}

// The entries of both sides by ascending ID, those enrolled on the module still to be read marked Same.
std::vector<CompareEntry> MergeIds(const Backup& backup, const std::vector<int>& enrolled) {
    // A merge that is correct only when both lists are ascending with each ID once. An exhausted
    // side reads as BACKUP_MAX_ID + 1, above every valid ID, so the other side drains: backup 1,3
    // and module 3,4 give 1 Missing, 3 Same, 4 Extra.
    std::vector<CompareEntry> entries;
    size_t b = 0;
    size_t m = 0;
    while (b < backup.templates.size() || m < enrolled.size()) {
        const int backupId = b < backup.templates.size() ? backup.templates[b].id : BACKUP_MAX_ID + 1;
        const int moduleId = m < enrolled.size() ? enrolled[m] : BACKUP_MAX_ID + 1;
        if (backupId == moduleId) {
            entries.push_back({backupId, CompareKind::Same, 0});
            ++b;
            ++m;
        } else if (backupId < moduleId) {
            entries.push_back({backupId, CompareKind::Missing, 0});
            ++b;
        } else {
            entries.push_back({moduleId, CompareKind::Extra, 0});
            ++m;
        }
    }
    return entries;
}

const BackupTemplate* FindTemplate(const Backup& backup, int id) {
    // A binary search, which relies on the backup's templates being ascending by ID.
    const auto it = std::lower_bound(backup.templates.begin(), backup.templates.end(), id,
                                     [](const BackupTemplate& entry, int value) { return entry.id < value; });
    return it != backup.templates.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

int CompareReport::Count(CompareKind kind) const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [kind](const CompareEntry& entry) { return entry.kind == kind; }));
}

bool CompareReport::Equal() const {
    // Any run that did not finish is unequal, even if every entry still reads Same.
    return status == CompareStatus::Done && Count(CompareKind::Same) == static_cast<int>(entries.size());
}

CompareReport CompareWithModule(CCommunication& link, const Backup& backup, const CompareOptions& options,
                                const BackupProgress& progress) {
    CompareReport report;
    std::vector<int> enrolled;
    const int listed = ReadEnrolledIds(link, options.capacity, options.edition, progress, enrolled);
    if (listed != 0) {
        EndRun(report, StoppedOr(link, listed));
        return report;
    }
    report.entries = MergeIds(backup, enrolled);
    const int total = static_cast<int>(report.entries.size());
    progress.Report(BackupProgress::Comparing, 0, total);
    for (int i = 0; i < total; ++i) {
        CompareEntry& entry = report.entries[static_cast<size_t>(i)];
        // Dereferenced below only for Same entries, which the merge made only for IDs in the
        // backup, so it is never null there.
        const BackupTemplate* kept = FindTemplate(backup, entry.id);
        if (entry.kind == CompareKind::Same) {
            if (progress.StopRequested()) {
                EndRun(report, DATABASE_STOPPED);
                return report;
            }
            std::array<uint8_t, TEMPLATE_SIZE> bytes{};
            const int result = ReadTemplate(link, entry.id, bytes);
            // Only a failed link ends the run; any other nonzero code marks just this ID
            // Unreadable and keeps the code.
            if (result == COMM_FAILED) {
                EndRun(report, StoppedOr(link, result));
                return report;
            }
            entry.result = result;
            entry.kind = result != 0            ? CompareKind::Unreadable
                         : bytes != kept->bytes ? CompareKind::Differs
                                                : CompareKind::Same;
        }
        // Progress counts every entry, including Missing and Extra ones that needed no command.
        progress.Report(BackupProgress::Comparing, i + 1, total);
    }
    return report;
}

const char* CompareKindName(CompareKind kind) {
    switch (kind) {
        case CompareKind::Same:
            return "same";
        case CompareKind::Differs:
            return "differs";
        case CompareKind::Missing:
            return "missing on the module";
        case CompareKind::Extra:
            return "not in the backup";
        case CompareKind::Unreadable:
            return "unreadable on the module";
    }
    // Reached only for a value outside the enumeration.
    return "";
}
