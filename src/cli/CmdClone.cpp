// One module's whole template database onto another, through a backup file that is kept if the restore fails.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/BackupOutcome.h"
#include "cli/BuiltInSimulator.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/MessageBoxRedirect.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "protocol/Communication.h"
#include "store/BackupFile.h"

namespace {

// A new file of a name of its own for the backup in the temporary folder; empty when none can be made.
std::string MakeCloneFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/whorlix-clone-XXXXXX.fpdb";
    const int fd = ::mkstemps(pattern.data(), 5);
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    return pattern;
}

// The global options with the module at the port: the same rate, device ID and edition.
GlobalOptions OptionsForPort(const GlobalOptions& options, const std::string& port) {
    GlobalOptions atPort = options;
    atPort.port = port;
    atPort.portFromEnvironment = false;
    atPort.usb = false;
    return atPort;
}

// Opens the link to the port; false after the failure was reported.
bool OpenAt(CliContext& context, CliReport& report, LinkSession& session, const std::string& which) {
    std::string failure;
    const int status = session.Open(failure);
    if (status != CLI_EXIT_OK) {
        Refuse(context, report, status, which + ": " + failure);
        return false;
    }
    return true;
}

}  // namespace

int RunClone(CliContext& context, const CommandArgs& args) {
    CliReport report("clone");
    const std::string* from = args.Value("--from");
    const std::string* to = args.Value("--to");
    if (from == nullptr || to == nullptr || from->empty() || to->empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, "--from PORT and --to PORT are required");
    }
    if (*from == *to && *from != SIMULATOR_PORT) {
        return Refuse(context, report, CLI_EXIT_USAGE, "--from and --to name the same port");
    }
    // The restore options are checked against an empty complete backup first: a wrong --policy or an
    // unconfirmed --clean is refused before either module is touched.
    Backup none;
    none.info.complete = true;
    if (!RestoreOptionsFromArgs(context, report, args, none)) {
        return report.exitStatus;
    }
    const std::string file = MakeCloneFile();
    if (file.empty()) {
        return Refuse(context, report, CLI_EXIT_FILE, "cannot make a temporary backup file");
    }
    report.fields.AddString("from", *from).AddString("to", *to);
    MessageBoxRedirect boxes(context.output);
    BackupRun run;
    {
        const GlobalOptions source = OptionsForPort(context.options, *from);
        LinkSession session(context.link, source, boxes, context.progress);
        if (!OpenAt(context, report, session, "--from " + *from)) {
            std::remove(file.c_str());
            return report.exitStatus;
        }
        run = BackUpModuleToFile(context.link, file, {g_nFpCount, CliBackupEdition(context)},
                                 CliBackupProgress(context));
        context.progress.Finish();
    }
    if (run.status != BackupRunStatus::Done) {
        if (run.writtenPath != file) {
            std::remove(file.c_str());
        }
        return EmitBackupRun(context, report, run);
    }
    const std::optional<RestoreOptions> options = RestoreOptionsFromArgs(context, report, args, run.backup);
    if (!options) {
        context.output.Warn("the backup of " + *from + " is kept in " + file);
        return report.exitStatus;
    }
    const GlobalOptions target = OptionsForPort(context.options, *to);
    LinkSession session(context.link, target, boxes, context.progress);
    if (!OpenAt(context, report, session, "--to " + *to)) {
        context.output.Warn("the backup of " + *from + " is kept in " + file);
        return report.exitStatus;
    }
    const RestoreReport restore =
        RestoreBackup(context.link, run.backup, *options, CliBackupProgress(context));
    context.progress.Finish();
    report.fields.AddInt("templates", static_cast<int64_t>(run.backup.templates.size()));
    if (restore.status == RestoreStatus::Done) {
        std::remove(file.c_str());
    } else {
        report.fields.AddString("backup_file", file);
        context.output.Warn("the backup of " + *from + " is kept in " + file);
    }
    return EmitRestoreReport(context, report, restore);
}
