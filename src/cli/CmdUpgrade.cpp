// Firmware upgrade: a file from the PC, sent whole to the module.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/Firmware.h"
#include "protocol/Communication.h"
#include "store/FirmwareFile.h"

namespace {

// Asks on the terminal; true for an answer starting with y. Never asks when no one can answer.
bool Confirmed(const std::string& path, uint32_t length) {
    if (isatty(STDIN_FILENO) != 1 || !StderrIsTerminal()) {
        return false;
    }
    std::fprintf(stderr, "Replace the module's firmware with %s (%u bytes)? [y/N] ", path.c_str(), length);
    std::fflush(stderr);
    char answer[16] = {};
    if (std::fgets(answer, sizeof(answer), stdin) == nullptr) {
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

int RunUpgrade(CliContext& context, const CommandArgs& args) {
    CliReport report("upgrade");
    const std::string& path = args.Arguments()[0];
    FirmwareImage image;
    if (const char* message = FirmwareFileMessage(ReadFirmwareFile(path, image))) {
        return Refuse(context, report, CLI_EXIT_FILE, path + ": " + message);
    }
    if (!args.Has("--yes") && !Confirmed(path, image.length)) {
        return Refuse(context, report, CLI_EXIT_USAGE,
                      "upgrade replaces the module's firmware; add --yes to do it");
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddString("file", path).AddInt("bytes", image.length);
    // The device link looks at the stop request between two chunks.
    const Outcome outcome = UpgradeFirmware(context.link, image, CliCancel());
    context.progress.Finish();
    return context.output.Emit(SetOutcome(report, outcome));
}
