// The parameter editor: read and write the module's parameters, and follow a new baud rate.
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/ModuleParams.h"
#include "cli/Output.h"
#include "cli/ParamReport.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

const char kSuccess[] = "Result : Success";

std::string UnknownParam(const std::string& name) {
    return name +
           " is not a parameter: give device-id, security-level, duplication-check, baudrate, "
           "auto-learn or all";
}

int GetAll(CliContext& context, CliReport& report) {
    const int result = ReadAllParams(context.link, report);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    report.hasResult = true;
    report.text = kSuccess;
    return context.output.Emit(report);
}

// After the module took a new baud rate over the serial line: the port follows it, addressing device ID 0
// from now on as the window does, and the module must answer there. 0 when it does.
int FollowBaudRate(CliContext& context, uint32_t value, CliReport& report) {
    if (context.link.IsUsb()) {
        return 0;
    }
    const int baudIndex = static_cast<int>(value) - 1;
    report.fields.AddInt("baud", BaudRateTable[baudIndex]);
    if (context.link.OpenConnection(COMM_MODE_SERIAL, context.options.port, baudIndex, 0, 0) != OPEN_OK) {
        return SetError(report, CLI_EXIT_LINK,
                        "the baud rate was set, but the port could not be opened again at " +
                            std::to_string(BaudRateTable[baudIndex]))
            .exitStatus;
    }
    if (context.link.TestConnection() != 0) {
        return SetError(report, CLI_EXIT_LINK,
                        "the baud rate was set, but the module does not answer at " +
                            std::to_string(BaudRateTable[baudIndex]))
            .exitStatus;
    }
    return 0;
}

}  // namespace

int RunParamGet(CliContext& context, const CommandArgs& args) {
    CliReport report("param get");
    const std::string& name = args.Arguments()[0];
    const ModuleParam* param = FindModuleParam(name);
    if (param == nullptr && name != "all") {
        return Refuse(context, report, CLI_EXIT_USAGE, UnknownParam(name));
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    if (param == nullptr) {
        return GetAll(context, report);
    }
    uint32_t value = 0;
    const int result = context.link.GetParam(param->type, &value);
    report.fields.AddString("param", param->name);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    SetResult(report, 0, kSuccess);
    report.lines = {std::to_string(value)};
    report.linesAreNotice = false;
    report.fields.AddInt("value", value);
    if (param->type == PARAM_BAUDRATE && BaudOfParamValue(value) != 0) {
        report.fields.AddInt("baud", BaudOfParamValue(value));
    }
    return context.output.Emit(report);
}

int RunParamSet(CliContext& context, const CommandArgs& args) {
    CliReport report("param set");
    const ModuleParam* param = FindModuleParam(args.Arguments()[0]);
    if (param == nullptr) {
        return Refuse(context, report, CLI_EXIT_USAGE, UnknownParam(args.Arguments()[0]));
    }
    std::string refusal;
    const std::optional<uint32_t> value = ParamValueToSet(*param, args.Arguments()[1], refusal);
    if (!value) {
        return Refuse(context, report, CLI_EXIT_USAGE, refusal);
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddString("param", param->name).AddInt("value", *value);
    const int result = context.link.SetParam(param->type, *value);
    SetResult(report, result, kSuccess);
    if (result == 0 && param->type == PARAM_BAUDRATE) {
        FollowBaudRate(context, *value, report);
    }
    return context.output.Emit(report);
}
