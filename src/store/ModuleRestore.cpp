/*
 * Restores a backup in stages, any of which can end the run. First come the checks that need no
 * module: the completeness mark and IDs above the capacity. Then the enrolled IDs are read unless
 * the restore is clean, and the clash policy is applied. Last, WriteAndVerify switches the
 * duplication check off, optionally deletes everything, writes, puts the check back and reads each
 * written template back. The report holds one IdReport per backup template at the same index as
 * backup.templates, which WriteAll and VerifyAll rely on; an ID the run never reached stays
 * NotWritten.
 */
#include "store/ModuleRestore.h"

#include <algorithm>

#include "protocol/Communication.h"
#include "store/ModuleDatabase.h"

namespace {

// The IDs of the backup above the capacity.
std::vector<int> IdsAbove(const Backup& backup, int capacity) {
    std::vector<int> ids;
    for (const BackupTemplate& entry : backup.templates) {
        if (entry.id > capacity) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

// The result follows the backup's order. WriteAll binary-searches it, which relies on the backup's
// templates being in ascending ID order.
std::vector<int> Clashes(const Backup& backup, const std::vector<int>& enrolled) {
    std::vector<int> ids;
    for (const BackupTemplate& entry : backup.templates) {
        if (std::binary_search(enrolled.begin(), enrolled.end(), entry.id)) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

void EndRun(RestoreReport& report, int result) {
    // DATABASE_STOPPED gives Stopped with result 0, COMM_FAILED gives LinkFailed keeping
    // COMM_FAILED, and any other value, a module code, gives ModuleFailed.
    report.status = result == DATABASE_STOPPED ? RestoreStatus::Stopped
                    : result == COMM_FAILED    ? RestoreStatus::LinkFailed
                                               : RestoreStatus::ModuleFailed;
    report.result = result == DATABASE_STOPPED ? 0 : result;
}

// Deletes every template from 1 to the capacity; an empty database is no failure.
int DeleteEverything(CCommunication& link, int capacity) {
    // One command covers the whole range 1 to capacity; either empty code counts as success.
    const int result = link.DeleteId(1, capacity);
    return result == ERR_ALL_TMPL_EMPTY || result == ERR_TMPL_EMPTY ? 0 : result;
}

// Writes every template of the backup; ends early on a stop or a failed exchange. False then.
bool WriteAll(CCommunication& link, const Backup& backup, const std::vector<int>& clashes,
              const RestoreOptions& options, const BackupProgress& progress, RestoreReport& report) {
    const int total = static_cast<int>(backup.templates.size());
    progress.Report(BackupProgress::Writing, 0, total);
    for (int i = 0; i < total; ++i) {
        const BackupTemplate& entry = backup.templates[static_cast<size_t>(i)];
        IdReport& line = report.ids[static_cast<size_t>(i)];
        const bool clash = std::binary_search(clashes.begin(), clashes.end(), entry.id);
        // A skipped clash sends nothing, so the stop is only checked before a real write.
        if (clash && options.policy == RestorePolicy::Skip) {
            line.outcome = IdOutcome::Skipped;
        } else {
            if (progress.StopRequested()) {
                EndRun(report, DATABASE_STOPPED);
                return false;
            }
            const int result = WriteTemplate(link, entry.id, entry.bytes, clash);
            // Only a failed exchange ends the loop. A module refusal marks the ID Failed with its
            // code, and the next ID is written.
            if (result == COMM_FAILED) {
                line.outcome = IdOutcome::Interrupted;
                EndRun(report, StoppedOr(link, result));
                return false;
            }
            line.outcome = result == 0 ? IdOutcome::Written : IdOutcome::Failed;
            line.result = result;
            // Set on success so that, if verification never reaches the ID, the report shows it
            // stored but unchecked.
            line.unverified = result == 0;
        }
        progress.Report(BackupProgress::Writing, i + 1, total);
    }
    return true;
}

// Reads back every template written and compares it with the backup.
void VerifyAll(CCommunication& link, const Backup& backup, const BackupProgress& progress,
               RestoreReport& report) {
    // Only Written IDs are read back: of 10 templates with 2 skipped and 1 failed, progress runs 0
    // to 7.
    const int total = report.Count(IdOutcome::Written);
    int done = 0;
    progress.Report(BackupProgress::Verifying, 0, total);
    for (size_t i = 0; i < report.ids.size(); ++i) {
        IdReport& line = report.ids[i];
        if (line.outcome != IdOutcome::Written) {
            continue;
        }
        if (progress.StopRequested()) {
            EndRun(report, DATABASE_STOPPED);
            return;
        }
        std::array<uint8_t, TEMPLATE_SIZE> bytes{};
        const int result = ReadTemplate(link, line.id, bytes);
        // The run ends here, and this ID and the later ones stay Written with unverified still
        // set.
        if (result == COMM_FAILED) {
            EndRun(report, StoppedOr(link, result));
            return;
        }
        line.unverified = false;
        // Index i serves both vectors, since they were built in the same order. A refused read
        // keeps the module's code, while bytes that differ leave result 0.
        if (result != 0 || bytes != backup.templates[i].bytes) {
            line.outcome = IdOutcome::Failed;
            line.result = result;
        }
        progress.Report(BackupProgress::Verifying, ++done, total);
    }
}

// Checks that need no module: the completeness mark and the capacity. False when the run ends there.
bool CheckBackup(const Backup& backup, const RestoreOptions& options, RestoreReport& report) {
    if (!backup.info.complete && !options.partial) {
        report.status = RestoreStatus::Incomplete;
        return false;
    }
    report.conflicts = IdsAbove(backup, options.capacity);
    if (!report.conflicts.empty()) {
        report.status = RestoreStatus::OutOfRange;
        return false;
    }
    return true;
}

// Switches the duplication check off, cleans if asked, writes, puts the check back and verifies.
void WriteAndVerify(CCommunication& link, const Backup& backup, const std::vector<int>& clashes,
                    const RestoreOptions& options, const BackupProgress& progress, RestoreReport& report) {
    DuplicateCheckOff check(link);
    int result = check.Begin();
    // WasRead is true once the setting was read, even if switching it off then failed and it was
    // put back.
    report.duplicateCheckChanged = check.WasRead();
    if (result == 0 && options.clean) {
        result = progress.StopRequested() ? DATABASE_STOPPED : DeleteEverything(link, options.capacity);
    }
    // WriteAll calls EndRun itself when it breaks off, so the check below only covers a failed
    // Begin or clean.
    const bool written = result == 0 && WriteAll(link, backup, clashes, options, progress, report);
    if (result != 0) {
        EndRun(report, StoppedOr(link, result));
    }
    // The check is put back before verifying, so the read-back runs with the module's own setting
    // and the destructor finds nothing left to do.
    check.Restore();
    report.duplicateCheckRestored = check.IsRestored();
    if (written) {
        VerifyAll(link, backup, progress, report);
    }
    // Failures only replaces Done: a run ended by a stop or by the link keeps that status even
    // when some IDs failed.
    if (report.status == RestoreStatus::Done && report.Count(IdOutcome::Failed) > 0) {
        report.status = RestoreStatus::Failures;
    }
}

}  // namespace

int RestoreReport::Count(IdOutcome outcome) const {
    return static_cast<int>(std::count_if(
        ids.begin(), ids.end(), [outcome](const IdReport& line) { return line.outcome == outcome; }));
}

RestoreReport RestoreBackup(CCommunication& link, const Backup& backup, const RestoreOptions& options,
                            const BackupProgress& progress) {
    RestoreReport report;
    // Filled before any check, so every status, Incomplete and OutOfRange included, lists each ID
    // as NotWritten.
    for (const BackupTemplate& entry : backup.templates) {
        report.ids.push_back({entry.id, IdOutcome::NotWritten, 0, false});
    }
    if (!CheckBackup(backup, options, report)) {
        return report;
    }
    std::vector<int> enrolled;
    // A clean restore empties the module: nothing can clash then.
    if (!options.clean) {
        const int result = ReadEnrolledIds(link, options.capacity, options.edition, progress, enrolled);
        if (result != 0) {
            EndRun(report, StoppedOr(link, result));
            return report;
        }
    }
    const std::vector<int> clashes = Clashes(backup, enrolled);
    // Refuse ends the run before any write, leaving the duplication check untouched.
    if (!clashes.empty() && options.policy == RestorePolicy::Refuse) {
        report.status = RestoreStatus::Refused;
        report.conflicts = clashes;
        return report;
    }
    WriteAndVerify(link, backup, clashes, options, progress, report);
    return report;
}

RestoreReport RestoreBackupFile(CCommunication& link, const std::string& path, const RestoreOptions& options,
                                const BackupProgress& progress) {
    Backup backup;
    BackupFileProblem problem;
    const BackupFileStatus status = ReadBackupFile(path, backup, &problem);
    // A refused file returns BadFile with the reader's status and problem, and nothing is sent on
    // the link.
    if (status != BackupFileStatus::Ok) {
        RestoreReport report;
        report.status = RestoreStatus::BadFile;
        report.fileStatus = status;
        report.fileProblem = std::move(problem);
        return report;
    }
    return RestoreBackup(link, backup, options, progress);
}

std::string IdOutcomeName(IdOutcome outcome) {
    switch (outcome) {
        case IdOutcome::Written:
            return "written";
        case IdOutcome::Skipped:
            return "skipped";
        case IdOutcome::Failed:
            return "failed";
        case IdOutcome::NotWritten:
            return "not written";
        case IdOutcome::Interrupted:
            return "interrupted";
    }
    // Reached only for a value outside the enumerators.
    return "";
}
