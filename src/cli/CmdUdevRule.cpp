// udev-rule: the rule that lets the user at the desktop reach the module without root.
#include <limits.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "operations/BuiltInModulePort.h"
#include "operations/UdevRule.h"
#include "transport/SerialPortNames.h"

namespace {

// The terminal device behind the port ("ttyUSB0" for /dev/ttyUSB0 or a link of /dev/serial/by-id to it);
// empty for the simulator and for a name that opens nothing.
std::string TtyOfPort(const std::string& port) {
    if (port.empty() || port == BUILT_IN_MODULE_PORT) {
        return {};
    }
    const std::string path = SerialDevicePath(port);
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
        return {};
    }
    const std::string device = resolved;
    return device.substr(device.rfind('/') + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace

int RunUdevRule(CliContext& context, const CommandArgs& args) {
    CliReport report("udev-rule");
    UdevRuleRequest request;
    request.deviceId = static_cast<uint8_t>(context.options.deviceId);
    if (const std::string* drive = args.Value("--drive")) {
        request.drive = *drive;
    }
    request.serialTty = TtyOfPort(context.options.port);
    // With --port Simulator discovery finds the simulated drive, which is not on USB and gets no rule.
    context.session.PrepareDiscovery();
    const UdevRuleOutcome outcome = MakeUdevRule(request);
    report.fields.AddStringArray("found", outcome.found);
    if (!outcome.failure.empty()) {
        return context.output.Emit(SetError(report, CLI_EXIT_LINK, outcome.failure));
    }
    if (!context.output.Json()) {
        for (const std::string& line : outcome.found) {
            context.output.Prompt(line);
        }
        context.output.Prompt(std::string("Save the rule as ") + UDEV_RULE_FILE +
                              ", then run: sudo udevadm control --reload && sudo udevadm trigger");
    }
    report.lines = Lines(outcome.rule);
    report.fields.AddString("rule", outcome.rule).AddString("file", UDEV_RULE_FILE);
    return context.output.Emit(report);
}
