// A module's whole template database: back it up to a file, restore it, compare it with a backup.
#include <string>

#include "cli/BackupOutcome.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/JsonObject.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"
#include "store/BackupCompare.h"

namespace {

// Lists every entry other than Same as a line and a JSON object, while Same entries are only
// counted; Unreadable entries also carry the link result that stopped their read.
void FillCompareReport(CliReport& report, const CompareReport& compare) {
    std::vector<JsonObject> entries;
    for (const CompareEntry& entry : compare.entries) {
        if (entry.kind == CompareKind::Same) {
            continue;
        }
        std::string line = std::to_string(entry.id) + " " + CompareKindName(entry.kind);
        JsonObject object;
        object.AddInt("id", entry.id).AddString("kind", CompareKindName(entry.kind));
        if (entry.kind == CompareKind::Unreadable) {
            line += ": " + LinkResultText(entry.result);
            object.AddInt("result", entry.result);
        }
        report.lines.push_back(line);
        entries.push_back(object);
    }
    report.fields.AddInt("same", compare.Count(CompareKind::Same))
        .AddInt("differs", compare.Count(CompareKind::Differs))
        .AddInt("missing", compare.Count(CompareKind::Missing))
        .AddInt("extra", compare.Count(CompareKind::Extra))
        .AddInt("unreadable", compare.Count(CompareKind::Unreadable))
        .AddObjectArray("differences", entries);
}

}  // namespace

int RunBackup(CliContext& context, const CommandArgs& args) {
    CliReport report("backup");
    // An empty -o value is refused just like a missing one.
    const std::string* path = args.Value("--output");
    if (path == nullptr || path->empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, "-o FILE is required: the backup file to write");
    }
    // Short-circuits so the output file is checked before a link is opened; either refusal has
    // already set the report's exit status.
    if (RefuseUnwritable(context, report, *path, texts::BACKUP_FILE_CREATE_ERROR) ||
        !ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddString("file", *path);
    const CapacityOutcome& capacity = context.session.Capacity();
    // The capacity is known once connected and goes with the edition to the engine; its line
    // precedes the report's own.
    const std::vector<std::string> capacityLines = {ReportCapacity(report, capacity)};
    const BackupRun run = BackUpModuleToFile(
        context.link, *path, {capacity.capacity, CliBackupEdition(context)}, CliBackupProgress(context));
    // The bar is finished before any report is emitted.
    context.progress.Finish();
    return EmitBackupRun(context, report, run, capacityLines);
}

int RunRestore(CliContext& context, const CommandArgs& args) {
    CliReport report("restore");
    const std::string& path = args.Arguments()[0];
    Backup backup;
    // The order matters: the file and options are checked offline, then the link gives the
    // capacity, then --clean is confirmed, and only then is the capacity put into the options the
    // restore uses.
    if (!ReadBackupForCommand(context, report, path, backup)) {
        return report.exitStatus;
    }
    std::optional<RestoreOptions> options = RestoreOptionsFromArgs(context, report, args, backup);
    if (!options || !ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    const CapacityOutcome& capacity = context.session.Capacity();
    // A declined --clean ends the command after connecting but before any write.
    if (!ConfirmClean(context, report, args, capacity.capacity)) {
        return report.exitStatus;
    }
    options->capacity = capacity.capacity;
    report.fields.AddString("file", path);
    const std::vector<std::string> capacityLines = {ReportCapacity(report, capacity)};
    const RestoreReport restore = RestoreBackup(context.link, backup, *options, CliBackupProgress(context));
    context.progress.Finish();
    return EmitRestoreReport(context, report, restore, capacity, capacityLines);
}

int RunCompare(CliContext& context, const CommandArgs& args) {
    CliReport report("compare");
    const std::string& path = args.Arguments()[0];
    Backup backup;
    // A bad file is refused before any link is opened.
    if (!ReadBackupForCommand(context, report, path, backup) || !ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddString("file", path);
    const CapacityOutcome& capacity = context.session.Capacity();
    const std::string capacityLine = ReportCapacity(report, capacity);
    const CompareReport compare = CompareWithModule(
        context.link, backup, {capacity.capacity, CliBackupEdition(context)}, CliBackupProgress(context));
    context.progress.Finish();
    // A stop, or a link or module failure, ends the command without the comparison lists.
    switch (compare.status) {
        case CompareStatus::Done:
            break;
        case CompareStatus::Stopped:
            return context.output.Emit(SetStopped(report));
        case CompareStatus::LinkFailed:
        case CompareStatus::ModuleFailed:
            return Finish(context, report, compare.result, "");
    }
    // The capacity line comes before the differences.
    report.lines.push_back(capacityLine);
    FillCompareReport(report, compare);
    // On a match the result line is both the last line and the report's text; a mismatch is a
    // CLI_EXIT_MODULE failure.
    if (compare.Equal()) {
        report.lines.push_back("Result : Same");
        report.text = "Result : Same";
        report.linesAreNotice = false;
        return context.output.Emit(report);
    }
    report.lines.push_back("Result : Different");
    SetFailure(report, CLI_EXIT_MODULE, "the module differs from the backup");
    return context.output.Emit(report);
}
