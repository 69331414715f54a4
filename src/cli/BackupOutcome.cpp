/*
 * Turns arguments and engine results into the reports of the backup, restore and compare commands.
 * Before anything is sent, ReadBackupForCommand and RestoreOptionsFromArgs check the file and the
 * flags; once the link reports the capacity, ConfirmClean may ask on the terminal.
 * CliBackupProgress routes the engine's steps to the shared progress bar and lets it see Ctrl+C.
 * After the run, EmitBackupRun or EmitRestoreReport fill the report's fields and lines, map the
 * run's status to an exit status and emit it.
 */
#include "cli/BackupOutcome.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/CommandSupport.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/JsonObject.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/Capacity.h"
#include "operations/Counted.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"
#include "store/BackupFile.h"

namespace {

// Zero for no IDs, otherwise the largest; the out-of-range hint uses it to pick capacities that
// would reach every conflicting ID.
int HighestId(const std::vector<int>& ids) {
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

// What an incomplete backup lacks: "2 templates of the module are missing from it", or without a count where
// the file does not say which.
std::string MissingText(const Backup& backup) {
    const size_t missing = backup.unread.size();
    // A backup can be flagged incomplete while recording no unread IDs; then the text gives no
    // count.
    if (missing == 0) {
        return "templates of the module are missing from it";
    }
    return CountedTemplates(static_cast<int64_t>(missing)) + " of the module " +
           (missing == 1 ? "is" : "are") + " missing from it";
}

// Whether someone can be asked: stdin and stderr are a terminal.
bool CanAsk() {
    // isatty returns 1 only for a terminal, so a pipe or file on either stream means no one can
    // answer.
    return isatty(STDIN_FILENO) == 1 && StderrIsTerminal();
}

// Asks on the terminal; true for an answer starting with y. Never asks when no one can answer.
bool AskClean(int capacity) {
    // Without a terminal the answer is taken as no.
    if (!CanAsk()) {
        return false;
    }
    std::fprintf(stderr, "Delete every template on the module (IDs 1 to %d) before the restore? [y/N] ",
                 capacity);
    std::fflush(stderr);
    // Reads at most 15 characters and looks only at the first, so "yes" and "Y" confirm while an
    // empty line, "n" or end of input decline.
    char answer[16] = {};
    return std::fgets(answer, sizeof(answer), stdin) != nullptr && (answer[0] == 'y' || answer[0] == 'Y');
}

std::optional<RestorePolicy> PolicyFromText(const std::string& text) {
    // Matching is exact and case-sensitive: "Skip" gives nothing, which the caller refuses as a
    // usage error.
    if (text == "refuse") {
        return RestorePolicy::Refuse;
    }
    if (text == "skip") {
        return RestorePolicy::Skip;
    }
    if (text == "overwrite") {
        return RestorePolicy::Overwrite;
    }
    return std::nullopt;
}

// One line per ID: "77 written", "5 failed: Invalid Template Data".
std::string IdLine(const IdReport& line) {
    std::string text = std::to_string(line.id) + " " + IdOutcomeName(line.outcome);
    if (line.outcome == IdOutcome::Failed) {
        // A result of 0 on a failed ID means the write was accepted but the template read back did
        // not match.
        text += line.result == 0 ? ": read back different" : ": " + LinkResultText(line.result);
    } else if (line.unverified) {
        text += ", not read back";
    }
    return text;
}

JsonObject IdJson(const IdReport& line) {
    JsonObject object;
    object.AddInt("id", line.id).AddString("outcome", IdOutcomeName(line.outcome));
    if (line.outcome == IdOutcome::Failed) {
        object.AddInt("result", line.result)
            .AddString("text",
                       line.result == 0 ? "read back different" : WithLineFeeds(LinkResultText(line.result)));
    }
    // verified appears only as false, for any outcome; a verified ID leaves the field out.
    if (line.unverified) {
        object.AddBool("verified", false);
    }
    return object;
}

// "--clean deletes every template on the module (IDs 1 to 500); add --yes to do it".
std::string CleanRefusal(const std::string& top) {
    return "--clean deletes every template on the module (IDs 1 to " + top + "); add --yes to do it";
}

// The outcome of a restore that ended before its writes or in the middle of them.
void SetRestoreEnd(CliReport& report, const RestoreReport& restore, const CapacityList& list,
                   const CapacityOutcome& capacity) {
    // Each status picks one exit class: usage errors for an incomplete backup or IDs out of range,
    // CLI_EXIT_FILE for a bad file, CLI_EXIT_MODULE for a refusal or failed IDs, a stop for
    // Stopped, and the link's own result with no text for link or module failures.
    switch (restore.status) {
        case RestoreStatus::Done:
            SetResult(report, 0, "Result : Success");
            break;
        case RestoreStatus::Failures:
            SetFailure(report, CLI_EXIT_MODULE, "some templates were not restored");
            break;
        case RestoreStatus::BadFile:
            SetError(report, CLI_EXIT_FILE, BackupFileStatusText(restore.fileStatus, restore.fileProblem));
            break;
        case RestoreStatus::Incomplete:
            SetError(report, CLI_EXIT_USAGE,
                     "the backup is incomplete: add --partial to restore what it holds");
            break;
        case RestoreStatus::OutOfRange:
            // The hint combines the capacity's source with the capacities above the module's that
            // HigherCapacities picks for the highest conflicting ID.
            SetError(report, CLI_EXIT_USAGE,
                     RestoreConflictText(restore, capacity.capacity) +
                         CapacityHintText(
                             capacity.capacity, CapacitySourceText(capacity.source),
                             HigherCapacities(list, capacity.capacity, HighestId(restore.conflicts))) +
                         "; nothing was written");
            break;
        case RestoreStatus::Refused:
            SetFailure(report, CLI_EXIT_MODULE,
                       RestoreConflictText(restore, capacity.capacity) +
                           "; nothing was written (--policy skip or overwrite, or --clean)");
            break;
        case RestoreStatus::Stopped:
            SetStopped(report);
            break;
        case RestoreStatus::LinkFailed:
        case RestoreStatus::ModuleFailed:
            SetResult(report, restore.result, "");
            break;
    }
}

}  // namespace

BackupEdition CliBackupEdition(const CliContext& context) {
    return context.options.legacy ? BackupEdition::Earlier : BackupEdition::Current;
}

BackupProgress CliBackupProgress(CliContext& context) {
    BackupProgress progress;
    ProgressBar& bar = context.progress;
    // The lambda holds a reference to the context's bar, so the returned progress must not outlive
    // the context. The product is widened to 64 bits before dividing so done * 100 cannot
    // overflow, and a total of 0 shows 0%; e.g. done 250 of total 500 shows 50.
    progress.report = [&bar](BackupProgress::Step step, int done, int total) {
        bar.Show(BackupStepText(step),
                 total > 0 ? static_cast<int>(static_cast<int64_t>(done) * 100 / total) : 0);
    };
    // Lets the engine learn of a Ctrl+C through StopRequested.
    progress.stopRequested = [] { return StopRequested(); };
    return progress;
}

bool ReadBackupForCommand(CliContext& context, CliReport& report, const std::string& path, Backup& backup) {
    BackupFileProblem problem;
    const BackupFileStatus status = ReadBackupFile(path, backup, &problem);
    if (status != BackupFileStatus::Ok) {
        // The path and any offending IDs go into the fields before the refusal, so the refused
        // report carries them.
        report.fields.AddString("file", path);
        if (!problem.badIds.empty()) {
            report.fields.AddIntArray("bad_ids", problem.badIds);
        }
        Refuse(context, report, CLI_EXIT_FILE, path + ": " + BackupFileStatusText(status, problem));
        return false;
    }
    return true;
}

std::optional<RestoreOptions> RestoreOptionsFromArgs(CliContext& context, CliReport& report,
                                                     const CommandArgs& args, const Backup& backup) {
    RestoreOptions options;
    options.edition = CliBackupEdition(context);
    // Without --policy the options keep RestoreOptions' default policy; an unknown word is refused
    // before anything is sent.
    if (const std::string* policy = args.Value("--policy")) {
        const std::optional<RestorePolicy> chosen = PolicyFromText(*policy);
        if (!chosen) {
            Refuse(context, report, CLI_EXIT_USAGE, "--policy " + *policy + ": refuse, skip or overwrite");
            return std::nullopt;
        }
        options.policy = *chosen;
    }
    options.partial = args.Has("--partial");
    // An incomplete backup is refused unless --partial is given; with it, a warning names what is
    // missing and how many templates will be restored.
    if (!backup.info.complete && !options.partial) {
        Refuse(
            context, report, CLI_EXIT_USAGE,
            "the backup is incomplete (" + MissingText(backup) + "): add --partial to restore what it holds");
        return std::nullopt;
    }
    if (!backup.info.complete) {
        context.output.Warn("the backup is incomplete (" + MissingText(backup) + "): restoring the " +
                            CountedTemplates(static_cast<int64_t>(backup.templates.size())) + " it holds");
    }
    options.clean = args.Has("--clean");
    if (options.clean && !args.Has("--yes") && !CanAsk()) {
        // Nothing is sent before --yes: without --capacity the capacity is not known yet.
        Refuse(context, report, CLI_EXIT_USAGE,
               CleanRefusal(context.options.capacityGiven ? std::to_string(context.options.capacity)
                                                          : "the module's capacity"));
        return std::nullopt;
    }
    return options;
}

bool ConfirmClean(CliContext& context, CliReport& report, const CommandArgs& args, int capacity) {
    // Evaluated left to right, so the terminal question is asked only for --clean without --yes; a
    // no or a failed read gives a usage refusal naming the real capacity.
    if (!args.Has("--clean") || args.Has("--yes") || AskClean(capacity)) {
        return true;
    }
    Refuse(context, report, CLI_EXIT_USAGE, CleanRefusal(std::to_string(capacity)));
    return false;
}

int EmitBackupRun(CliContext& context, CliReport& report, const BackupRun& run,
                  const std::vector<std::string>& capacityLines) {
    const int count = static_cast<int>(run.backup.templates.size());
    // Only the unread IDs go into the fields; their link results go into the lines further down.
    std::vector<int> unread;
    for (const UnreadId& id : run.backup.unread) {
        unread.push_back(id.id);
    }
    report.fields.AddInt("listed", run.listed).AddInt("templates", count).AddIntArray("unread", unread);
    // complete is true only for a finished run in which every listed template was read.
    report.fields.AddBool("complete", run.status == BackupRunStatus::Done && unread.empty());
    // A file written by a run that did not finish is named as partial_file.
    if (!run.writtenPath.empty() && run.status != BackupRunStatus::Done) {
        report.fields.AddString("partial_file", run.writtenPath);
    }
    switch (run.status) {
        case BackupRunStatus::Done:
            break;
        case BackupRunStatus::Stopped:
            return context.output.Emit(SetStopped(report));
        case BackupRunStatus::LinkFailed:
        case BackupRunStatus::ModuleFailed:
            // A failure after some templates were saved leaves that file behind; the warning says
            // where it is and that it is flagged incomplete.
            if (!run.writtenPath.empty()) {
                context.output.Warn("the " + CountedTemplates(count) + " read before the failure " +
                                    (count == 1 ? "is" : "are") + " in " + run.writtenPath +
                                    ", marked incomplete");
            }
            return Finish(context, report, run.result, "");
        case BackupRunStatus::FileFailed:
            return Refuse(context, report, CLI_EXIT_FILE,
                          std::string(texts::BACKUP_FILE_CREATE_ERROR) + " " + run.fileDetail);
    }
    report.lines = capacityLines;
    if (unread.empty()) {
        SetResult(report, 0, "Result : Success\r\nBacked up " + CountedTemplates(count) + ".");
        report.lines.insert(report.lines.begin(), capacityLines.begin(), capacityLines.end());
        return context.output.Emit(report);
    }
    // Each unread ID gets a line with the link result that stopped its read, then a module
    // failure; e.g. 498 read of 500 listed gives "backed up 498 of 500 templates".
    for (const UnreadId& id : run.backup.unread) {
        report.lines.push_back(std::to_string(id.id) + " unread: " + LinkResultText(id.result));
    }
    SetFailure(report, CLI_EXIT_MODULE,
               "backed up " + std::to_string(count) + " of " + CountedTemplates(run.listed) +
                   "; the file is marked incomplete");
    return context.output.Emit(report);
}

namespace {

// The report's fields and lines for a restore, without emitting it.
void FillRestoreReport(CliReport& report, const RestoreReport& restore, const CapacityList& list,
                       const CapacityOutcome& capacity, const std::vector<std::string>& capacityLines) {
    // Status and exit code are set first; the lines are then rebuilt starting from the capacity
    // lines.
    SetRestoreEnd(report, restore, list, capacity);
    report.lines = capacityLines;
    std::vector<JsonObject> ids;
    for (const IdReport& line : restore.ids) {
        // IDs never written are left out of both the lines and the ids array unless the
        // duplication check was changed during the run.
        if (restore.duplicateCheckChanged || line.outcome != IdOutcome::NotWritten) {
            report.lines.push_back(IdLine(line));
            ids.push_back(IdJson(line));
        }
    }
    // The counts cover every ID, including those left out of the lines above.
    report.fields.AddInt("written", restore.Count(IdOutcome::Written))
        .AddInt("skipped", restore.Count(IdOutcome::Skipped))
        .AddInt("failed", restore.Count(IdOutcome::Failed))
        .AddObjectArray("ids", ids)
        .AddIntArray("conflicts", restore.conflicts)
        .AddBool("duplicate_check_restored", restore.duplicateCheckRestored);
    if (restore.status == RestoreStatus::Done) {
        report.lines.push_back("Result : Success");
    }
    report.linesAreNotice = false;
}

}  // namespace

int EmitRestoreReport(CliContext& context, CliReport& report, const RestoreReport& restore,
                      const CapacityOutcome& capacity, const std::vector<std::string>& capacityLines) {
    // The capacities are those of the edition chosen with --legacy, for the out-of-range hint.
    FillRestoreReport(report, restore, Capacities(context.options.legacy), capacity, capacityLines);
    // The warning comes whatever the restore's status, alongside the report.
    if (!restore.duplicateCheckRestored) {
        context.output.Warn("the duplication check could not be put back");
    }
    return context.output.Emit(report);
}
