// A backup as a folder of <ID>.fpt template files: taken apart, and put together.
#include <cerrno>
#include <cstring>
#include <string>

#include "cli/BackupOutcome.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Output.h"
#include "operations/Counted.h"
#include "operations/Texts.h"
#include "store/BackupFile.h"
#include "store/BackupFolder.h"

// Reads the backup file named by the first argument, then writes its templates into the folder
// named by the second argument. It exits with CLI_EXIT_FILE when the folder cannot be made or
// used, or when any template file fails, and otherwise reports the written count.
int RunExport(CliContext& context, const CommandArgs& args) {
    CliReport report("export");
    const std::string& path = args.Arguments()[0];
    const std::string& folder = args.Arguments()[1];
    Backup backup;
    if (!ReadBackupForCommand(context, report, path, backup)) {
        return report.exitStatus;
    }
    report.fields.AddString("file", path).AddString("folder", folder);
    // errno is cleared here so that a nonzero value after ExportBackupToFolder can be added to the
    // folder refusal through strerror, rather than a value left over from reading the backup.
    errno = 0;
    const FolderExport exported = ExportBackupToFolder(backup, folder);
    if (!exported.folderOk) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      folder + ": cannot make or use the folder" +
                          (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    // The count and the failed IDs go into the report before any warning or refusal, so they are
    // still reported when the command then fails.
    report.fields.AddInt("written", exported.written).AddIntArray("failed_ids", exported.failedIds);
    // An incomplete backup still exports, and still exits 0 if every file was written; the warning
    // is the only sign of it.
    if (!backup.info.complete) {
        context.output.Warn(path + " is an incomplete backup: only the templates it holds were exported");
    }
    if (!exported.failedIds.empty()) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      std::to_string(exported.failedIds.size()) + " template files could not be written");
    }
    return Finish(context, report, 0, "Exported " + CountedTemplates(exported.written));
}

int RunImport(CliContext& context, const CommandArgs& args) {
    CliReport report("import");
    const std::string& folder = args.Arguments()[0];
    const std::string* path = args.Value("--output");
    // The output file is checked before the folder is read, so a missing -o reads nothing.
    if (path == nullptr || path->empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, "-o FILE is required: the backup file to write");
    }
    const FolderImport imported = ImportBackupFromFolder(folder);
    if (!imported.folderOk) {
        return Refuse(context, report, CLI_EXIT_FILE, folder + ": not a folder that can be read");
    }
    std::vector<std::string> skipped;
    // A skipped file is warned about with its reason and does not stop the import; only its name
    // goes into the report.
    for (const FolderSkip& skip : imported.skipped) {
        context.output.Warn(skip.name + " left out: " + skip.reason);
        skipped.push_back(skip.name);
    }
    report.fields.AddString("folder", folder)
        .AddString("file", *path)
        .AddInt("templates", static_cast<int64_t>(imported.backup.templates.size()))
        .AddStringArray("skipped", skipped)
        .AddBool("complete", imported.backup.info.complete);
    std::string detail;
    // The fields are already set, so a failed write still reports the templates gathered and the
    // files left out.
    if (WriteBackupFile(*path, imported.backup, &detail) != BackupFileStatus::Ok) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      *path + ": " + texts::BACKUP_FILE_CREATE_ERROR + " " + detail);
    }
    return Finish(context, report, 0,
                  "Imported " + CountedTemplates(static_cast<int64_t>(imported.backup.templates.size())));
}
