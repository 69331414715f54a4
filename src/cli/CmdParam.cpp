// The parameter editor: read and write the module's parameters, and follow a new baud rate.
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/NumberText.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "cli/ParamReport.h"
#include "operations/Params.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

std::string UnknownParam(const std::string& name) {
    return name +
           " is not a parameter: give device-id, security-level, duplication-check, baudrate, "
           "auto-learn or all";
}

// The value to send for the text: a decimal number in the parameter's range, and for the baud rate also
// the rate itself. Nothing with `refusal` set to the window's message otherwise.
std::optional<uint32_t> ParamValueToSet(const ModuleParam& param, const std::string& text,
                                        std::string& refusal) {
    const std::optional<int64_t> value = ParseDecimal(text, 0, UINT32_MAX);
    if (!value) {
        refusal = texts::PARAM_VALUE_WRONG;
        return std::nullopt;
    }
    if (const uint32_t baud = ParamValueOfBaud(*value); param.type == PARAM_BAUDRATE && baud != 0) {
        return baud;
    }
    if (const std::optional<std::string> outOfRange = ParamValueRefusal(param, *value)) {
        refusal = *outOfRange;
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

int GetAll(CliContext& context, CliReport& report) {
    const ParamsOutcome outcome = ReadAllParams(context.link);
    if (!outcome.Ok()) {
        return context.output.Emit(SetOutcome(report, outcome));
    }
    AddParams(report, outcome.values);
    report.hasResult = true;
    report.text = outcome.text;
    return context.output.Emit(report);
}

// After the module took a new baud rate over the serial line the link followed it, addressing device ID 0
// from now on as the window does, and tested that the module answers there.
void ReportBaudFollow(CliReport& report, const ParamSetOutcome& outcome) {
    if (outcome.follow == BaudFollow::NotNeeded) {
        return;
    }
    report.fields.AddInt("baud", outcome.baud);
    if (outcome.follow == BaudFollow::PortNotOpened) {
        SetError(report, CLI_EXIT_LINK,
                 "the baud rate was set, but the port could not be opened again at " +
                     std::to_string(outcome.baud));
    } else if (outcome.follow == BaudFollow::NoAnswer) {
        SetError(report, CLI_EXIT_LINK,
                 "the baud rate was set, but the module does not answer at " + std::to_string(outcome.baud));
    }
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
    const ParamOutcome outcome = ReadParam(context.link, *param);
    report.fields.AddString("param", param->name);
    SetOutcome(report, outcome);
    if (outcome.Ok()) {
        report.lines = {std::to_string(outcome.value)};
        report.linesAreNotice = false;
        report.fields.AddInt("value", outcome.value);
        if (param->type == PARAM_BAUDRATE && BaudOfParamValue(outcome.value) != 0) {
            report.fields.AddInt("baud", BaudOfParamValue(outcome.value));
        }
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
    const ParamSetOutcome outcome = WriteParam(context.link, *param, *value, context.options.port, true);
    SetOutcome(report, outcome);
    ReportBaudFollow(report, outcome);
    return context.output.Emit(report);
}
