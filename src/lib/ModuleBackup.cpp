// SPDX-License-Identifier: Apache-2.0
// Backing the module's database up to a file and restoring it from one.
#include "store/ModuleBackup.h"
#include "lib/Operate.h"
#include "operations/Counted.h"
#include "store/BackupFile.h"
#include "store/ModuleRestore.h"

namespace whorlix {

using namespace libwhorlix;

namespace {

// The lambdas capture events and state by reference, so the returned progress must not outlive the
// caller's events and state. A step reported while no progress callback is set is dropped.
BackupProgress ProgressOf(ModuleState& state, const Events& events) {
    BackupProgress progress;
    progress.report = [&events](BackupProgress::Step step, int done, int total) {
        if (events.progress) {
            events.progress(done, total, BackupStepText(step));
        }
    };
    progress.stopRequested = [&state] { return StopRequested(state); };
    return progress;
}

// Called only for runs that did not end Done. Done, and any value the switch does not name, falls
// through to the link error at the end.
Error BackupError(ModuleState& state, const BackupRun& run) {
    switch (run.status) {
        case BackupRunStatus::Done:
            break;
        case BackupRunStatus::Stopped:
            return MakeError(ErrorKind::Stopped, 0, "stopped");
        case BackupRunStatus::LinkFailed: {
            Error error = ErrorOf(state, Outcome{OutcomeKind::LinkFailed, run.result, ""});
            // If a file had already been written before the link failed, and the error is still a
            // link failure, the message names that file, for example "...; the templates read
            // before are in out.bak".
            if (!run.writtenPath.empty() && error.kind == ErrorKind::LinkFailed) {
                error.text += "; the templates read before are in " + run.writtenPath;
            }
            return error;
        }
        case BackupRunStatus::ModuleFailed:
            return ErrorOf(state, ResultOutcome(run.result, ""));
        case BackupRunStatus::FileFailed:
            return MakeError(ErrorKind::File, 0, run.fileDetail);
    }
    return MakeError(ErrorKind::LinkFailed, run.result, "");
}

// Maps each restore status to an error kind. Failed templates become Refused with the result code
// and a count, and file problems become File. Incomplete backups and ID conflicts become Declined.
// Stopped, link and module failures keep their own kinds.
Error RestoreError(ModuleState& state, const std::string& path, const RestoreReport& report) {
    switch (report.status) {
        case RestoreStatus::Done:
            break;
        case RestoreStatus::Failures:
            return MakeError(ErrorKind::Refused, report.result,
                             CountedTemplates(report.Count(IdOutcome::Failed)) +
                                 " failed to be written or read back equal");
        case RestoreStatus::BadFile:
            return MakeError(ErrorKind::File, 0,
                             path + ": " + BackupFileStatusText(report.fileStatus, report.fileProblem));
        case RestoreStatus::Incomplete:
            return MakeError(ErrorKind::Declined, 0,
                             "the backup is incomplete: ask for a partial restore to restore what it holds");
        case RestoreStatus::OutOfRange:
        case RestoreStatus::Refused:
            // OutOfRange and Refused share one message, built from the report and the module's
            // count, and it states that nothing was written.
            return MakeError(ErrorKind::Declined, 0,
                             RestoreConflictText(report, state.link.m_nFpCount) + "; nothing was written");
        case RestoreStatus::Stopped:
            return MakeError(ErrorKind::Stopped, 0, "stopped");
        case RestoreStatus::LinkFailed:
            return ErrorOf(state, Outcome{OutcomeKind::LinkFailed, report.result, ""});
        case RestoreStatus::ModuleFailed:
            return ErrorOf(state, ResultOutcome(report.result, ""));
    }
    return MakeError(ErrorKind::LinkFailed, report.result, "");
}

}  // namespace

// The backup is sized by the link's fingerprint count. The summary gives the written path, the
// number of stored templates and unread IDs, and whether the backup is complete.
Result<BackupSummary> Module::Backup(const std::string& path, const Events& events) {
    return Operate<BackupSummary>(m_state.get(), [&](State& s) -> Result<BackupSummary> {
        BackupOptions options;
        options.capacity = s.link.m_nFpCount;
        const BackupRun run = BackUpModuleToFile(s.link, path, options, ProgressOf(s, events));
        if (run.status != BackupRunStatus::Done) {
            return BackupError(s, run);
        }
        BackupSummary summary;
        summary.path = run.writtenPath;
        summary.templates = static_cast<int>(run.backup.templates.size());
        summary.unread = static_cast<int>(run.backup.unread.size());
        summary.complete = run.backup.info.complete;
        return summary;
    });
}

Result<RestoreSummary> Module::Restore(const std::string& path, const RestoreOptions& options,
                                       const Events& events) {
    return Operate<RestoreSummary>(m_state.get(), [&](State& s) -> Result<RestoreSummary> {
        ::RestoreOptions restore;
        // Maps the public policy to the store's; any value other than Skip or Overwrite becomes
        // Refuse.
        restore.policy = options.policy == RestorePolicy::Skip        ? ::RestorePolicy::Skip
                         : options.policy == RestorePolicy::Overwrite ? ::RestorePolicy::Overwrite
                                                                      : ::RestorePolicy::Refuse;
        restore.clean = options.clean;
        restore.partial = options.partial;
        // Restore is bounded by the link's count, which RestoreError also uses when it reports
        // conflicts.
        restore.capacity = s.link.m_nFpCount;
        const RestoreReport report = RestoreBackupFile(s.link, path, restore, ProgressOf(s, events));
        if (report.status != RestoreStatus::Done) {
            return RestoreError(s, path, report);
        }
        // Success reports only the written and skipped counts.
        return RestoreSummary{report.Count(IdOutcome::Written), report.Count(IdOutcome::Skipped)};
    });
}

}  // namespace whorlix
