// One module's whole template database onto another, both open at once, through a backup file that is kept
// if the restore fails.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/BackupOutcome.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/BuiltInModulePort.h"
#include "operations/Clone.h"
#include "protocol/Communication.h"
#include "store/BackupFile.h"

namespace {

// The word that names the module's drive on USB, alone or before ":Simulator".
constexpr char kUsbModule[] = "usb";

// A new file of a name of its own in the temporary folder (TMPDIR, else /tmp); empty when none can be made.
std::string MakeCloneFile(EnvironmentLookup environment) {
    const char* folder = environment("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/whorlix-clone-XXXXXX.fpdb";
    const int fd = ::mkstemps(pattern.data(), 5);
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    return pattern;
}

// The source's backup, which the target did not take whole, is kept in a file and named.
void KeepBackup(CliContext& context, CliReport& report, const Backup& backup, const std::string& from) {
    const std::string file = MakeCloneFile(context.environment);
    std::string detail;
    if (file.empty() || WriteBackupFile(file, backup, &detail) != BackupFileStatus::Ok) {
        if (!file.empty()) {
            std::remove(file.c_str());
        }
        context.output.Warn("the backup of " + from + " could not be kept: " +
                            (detail.empty() ? "cannot make a file in the temporary folder" : detail));
        return;
    }
    report.fields.AddString("backup_file", file);
    context.output.Warn("the backup of " + from + " is kept in " + file);
}

// The global options for one side: the module it names (a serial port, "usb" or "usb:Simulator") with the
// side's own rate and device ID where given.
GlobalOptions OptionsForSide(const GlobalOptions& global, const CommandArgs& args, const std::string& side) {
    GlobalOptions options = global;
    const std::string module = *args.Value("--" + side);
    options.portFromEnvironment = false;
    options.usb = module == kUsbModule || module == std::string(kUsbModule) + ":" + BUILT_IN_MODULE_PORT;
    options.port =
        options.usb ? (module == kUsbModule ? std::string() : std::string(BUILT_IN_MODULE_PORT)) : module;
    if (const std::optional<int64_t> rate = args.Int("--" + side + "-baud")) {
        options.baudIndex = BaudIndexOf(*rate);
    }
    if (const std::optional<int64_t> id = args.Int("--" + side + "-device-id")) {
        options.deviceId = static_cast<int>(*id);
    }
    return options;
}

// True when both sides name one and the same module, which cannot be its own copy. Two simulators are two
// modules.
bool SameModule(const GlobalOptions& from, const GlobalOptions& to) {
    if (from.port == BUILT_IN_MODULE_PORT || from.usb != to.usb || from.port != to.port) {
        return false;
    }
    return !from.usb || from.deviceId == to.deviceId;
}

// Opens the link of one side; false after the failure was reported.
bool OpenSide(CliContext& context, CliReport& report, LinkSession& session, const std::string& which) {
    std::string failure;
    const int status = session.Open(failure);
    if (status != CLI_EXIT_OK) {
        Refuse(context, report, status, which + ": " + failure);
        return false;
    }
    return true;
}

// The capacity of one side's module; false after the failure was reported.
bool SideCapacity(CliContext& context, CliReport& report, LinkSession& session) {
    const CapacityOutcome& capacity = session.Capacity();
    if (!capacity.Ok()) {
        Finish(context, report, capacity.result, "");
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
        return Refuse(context, report, CLI_EXIT_USAGE, "--from MODULE and --to MODULE are required");
    }
    const GlobalOptions source = OptionsForSide(context.options, args, "from");
    const GlobalOptions target = OptionsForSide(context.options, args, "to");
    if (SameModule(source, target)) {
        return Refuse(context, report, CLI_EXIT_USAGE, "--from and --to name the same module");
    }
    // The restore options are checked against an empty complete backup first: a wrong --policy or an
    // unconfirmed --clean is refused before either module is touched.
    Backup none;
    none.info.complete = true;
    if (!RestoreOptionsFromArgs(context, report, args, none)) {
        return report.exitStatus;
    }
    report.fields.AddString("from", *from).AddString("to", *to);
    // Both modules are open before anything moves: a target that cannot be reached costs no backup.
    CCommunication& sourceLink = context.link;
    CCommunication targetLink;
    LinkSession sourceSession(sourceLink, source, context.output, context.progress, context.trace,
                              context.capture);
    LinkSession targetSession(targetLink, target, context.output, context.progress, context.trace,
                              context.capture);
    if (!OpenSide(context, report, sourceSession, "--from " + *from) ||
        !OpenSide(context, report, targetSession, "--to " + *to)) {
        return report.exitStatus;
    }
    // Each module's own capacity: the source's bounds what is read, the target's what is written and cleaned.
    if (!SideCapacity(context, report, sourceSession) || !SideCapacity(context, report, targetSession)) {
        return report.exitStatus;
    }
    const CapacityOutcome& sourceCapacity = sourceSession.Capacity();
    const CapacityOutcome& targetCapacity = targetSession.Capacity();
    if (!ConfirmClean(context, report, args, targetCapacity.capacity)) {
        return report.exitStatus;
    }
    const std::vector<std::string> capacityLines = {ReportCapacity(report, sourceCapacity, "from_", "--from"),
                                                    ReportCapacity(report, targetCapacity, "to_", "--to")};
    const CloneOutcome clone = CloneModule(
        sourceLink, targetLink, {sourceCapacity.capacity, CliBackupEdition(context)},
        [&](const Backup& backup) {
            std::optional<RestoreOptions> options = RestoreOptionsFromArgs(context, report, args, backup);
            if (options) {
                options->capacity = targetCapacity.capacity;
            }
            return options;
        },
        CliBackupProgress(context));
    context.progress.Finish();
    if (clone.read.status != BackupRunStatus::Done) {
        return EmitBackupRun(context, report, clone.read, capacityLines);
    }
    if (clone.restoreRan) {
        report.fields.AddInt("templates", static_cast<int64_t>(clone.read.backup.templates.size()));
    }
    if (!clone.restoreRan || clone.restore.status != RestoreStatus::Done) {
        KeepBackup(context, report, clone.read.backup, *from);
    }
    return clone.restoreRan ? EmitRestoreReport(context, report, clone.restore, targetCapacity, capacityLines)
                            : report.exitStatus;
}
